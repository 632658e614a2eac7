/*
 * Checks that a save replaces the whole file or leaves the old one as it was, with no ".tmp" file
 * beside it either way. FakeFileSystem supplies the full disk by letting a set number of bytes
 * through and then failing writes with ENOSPC. CopyFile is tested for large, empty, missing and
 * unwritable files.
 */
#include "foundation/files/file_replacement.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_file_system.h"
#include "foundation/files/file_settings.h"
#include "foundation/messages/message_queue.h"
#include "foundation/text/string.h"
#include "support/temp_folder.h"

TEST(SaveToFile, ReplacesTheFileAndLoadsBack) {
    TempFolder folder;
    std::string path = folder / "saved.txt";
    TempFolder::Write(path, "old contents that are longer");
    ASSERT_TRUE(String("new").SaveToFile(path.c_str()));
    EXPECT_EQ(TempFolder::Read(path), "new");
    EXPECT_FALSE(TempFolder::Exists(path + ".tmp"));
    auto loaded = String::LoadFile(path.c_str());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, "new");
    EXPECT_FALSE(String::LoadFile((folder / "missing").c_str()));
}

TEST(SaveToFile, AFullDiskFailsAndLeavesTheOldFile) {
    TempFolder folder;
    std::string path = folder / "table.dat";
    TempFolder::Write(path, "the paid sales");
    FakeFileSystem system;
    // The 50000-byte save fails on its first byte, after 10 bytes and after 40000. Writes use
    // disk_space up, so each round sets it anew.
    for (long space : {0L, 10L, 40000L}) {
        system.disk_space = space;
        std::string big(50000, 'x');
        EXPECT_FALSE(String(big.data(), static_cast<int>(big.size())).SaveToFile(path.c_str())) << space;
        EXPECT_EQ(TempFolder::Read(path), "the paid sales");
        EXPECT_FALSE(TempFolder::Exists(path + ".tmp"));
        // Empties the message buffer so that nothing queued in one round carries over to the next.
        ClearBufferedMessages();
    }
}

TEST(SaveToFile, AReplacementDroppedWithoutCommitLeavesTheOldFile) {
    TempFolder folder;
    std::string path = folder / "kept.txt";
    TempFolder::Write(path, "old");
    {
        // The object goes out of scope with no commit, and its destructor has to remove the
        // temporary file.
        FileReplacement file(path.c_str());
        EXPECT_TRUE(file.Write(std::string_view("half")));
    }
    EXPECT_EQ(TempFolder::Read(path), "old");
    EXPECT_FALSE(TempFolder::Exists(path + ".tmp"));
}

TEST(SaveToFile, ReadOnlyDropsTheSaveWithoutError) {
    TempFolder folder;
    std::string path = folder / "kept.txt";
    TempFolder::Write(path, "old");
    SetFilesReadOnly(true);
    EXPECT_TRUE(String("new").SaveToFile(path.c_str()));
    // Switched back before the check, so the mode does not reach later tests.
    SetFilesReadOnly(false);
    EXPECT_EQ(TempFolder::Read(path), "old");
}

TEST(CopyFile, CopiesLargeAndEmptyFilesAndFailsOnAFullDisk) {
    TempFolder folder;
    std::string bytes(70000, '\0');
    // The pattern repeats every 253 bytes and so does not line up with power-of-two blocks; a
    // block copied twice or out of order would show.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 253);
    TempFolder::Write(folder / "source", bytes);
    TempFolder::Write(folder / "empty", "");
    ASSERT_TRUE(CopyFile((folder / "source").c_str(), (folder / "copy").c_str()));
    EXPECT_EQ(TempFolder::Read(folder / "copy"), bytes);
    // The target still holds 70000 bytes, so copying an empty file must cut it to nothing.
    ASSERT_TRUE(CopyFile((folder / "empty").c_str(), (folder / "copy").c_str()));
    EXPECT_EQ(TempFolder::Read(folder / "copy"), "");
    EXPECT_FALSE(CopyFile((folder / "missing").c_str(), (folder / "copy").c_str()));
    EXPECT_FALSE(CopyFile((folder / "source").c_str(), (folder / "no-folder/copy").c_str()));

    FakeFileSystem system;
    system.disk_space = 1000;
    EXPECT_FALSE(CopyFile((folder / "source").c_str(), (folder / "copy").c_str()));
    // The target was empty before, and the 1000 bytes that fitted must not stay behind as a
    // partial copy.
    EXPECT_EQ(TempFolder::Read(folder / "copy"), "");
}

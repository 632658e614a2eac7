/*
 * Opens group file members, gzip files and plain files through FileStream and OpenFileHandle, and
 * checks flushing, closing, directory calls and path helpers. The helpers build file contents in
 * memory, TempFolder puts them on disk, and the streams read them back. A group member is
 * addressed as the group's path, '@' and the member's name. The flush and close tests put a
 * watching file system in place of the current one for as long as the watch object lives.
 */
#include "foundation/files/file_handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "foundation/core/byte_writer.h"
#include "foundation/files/directory.h"
#include "foundation/files/fake_file_system.h"
#include "foundation/files/file_stream.h"
#include "foundation/files/path.h"
#include "support/temp_folder.h"

namespace {

struct Member {
    std::string name, data;
};

// A group file: magic with the directory key in its low byte, count, XORed entries, then the data.
std::string GroupFile(const std::vector<Member>& members, uint32_t magic = 0x3AC2CA5A) {
    String head;
    ByteWriter writer(head);
    writer.U32(magic);
    writer.U32(static_cast<uint32_t>(members.size()));
    // Data begins after the 8-byte header and one 64-byte entry per member: with three members, at
    // 8 + 192 = 200.
    uint32_t offset = 8 + 64 * static_cast<uint32_t>(members.size());
    std::string data;
    for (const Member& member : members) {
        String entry;
        ByteWriter fields(entry);
        // Offsets count from the start of the file, and data holds the members already added. In
        // the three-member group below, the first has 12 bytes, so the second starts at 212.
        fields.U32(offset + static_cast<uint32_t>(data.size()));
        fields.U32(static_cast<uint32_t>(member.data.size()));
        std::string name = member.name;
        // The name is filled with zeros, or cut, to 56 bytes, which with the two numbers makes the
        // 64-byte entry.
        name.resize(56, '\0');
        fields.Bytes(name);
        std::string bytes(entry.View());
        // The whole entry is XORed with the low byte of the magic, 0x5A by default, zero padding
        // included. The member data stays plain.
        for (char& byte : bytes) byte = static_cast<char>(byte ^ (magic & 0xFF));
        writer.Bytes(bytes);
        data += member.data;
    }
    return std::string(head.View()) + data;
}

// Reads from the current position in a single call sized by Size(). A negative result gives an
// empty string, as resize would take it for a huge length.
std::string ReadAll(FileStream& stream) {
    std::string bytes(static_cast<size_t>(stream.Size()), '\0');
    int got = stream.Read(bytes.data(), static_cast<int>(bytes.size()));
    bytes.resize(std::max(got, 0));
    return bytes;
}

// Counts "0;1;2;" and so on, cut to the exact size, so that the text compresses well yet differs
// from place to place.
std::string Text(int size) {
    std::string text;
    for (int i = 0; static_cast<int>(text.size()) < size; ++i) text += std::to_string(i) + ";";
    text.resize(size);
    return text;
}

}  // namespace

TEST(GroupFiles, MembersOpenReadOnlyByNameWithoutRegardToCase) {
    TempFolder folder;
    mkdir((folder / "data").c_str(), 0777);
    String packed = String("packed logo").Gzip();
    TempFolder::Write(folder / "data/pack.grp", GroupFile({{"readme.txt", "first member"},
                                                           {"logo.bmp", "BM picture bytes"},
                                                           {"small.gz", std::string(packed.View())}}));
    // The path is given in program form with backslashes, though the folder was made with the
    // system's slashes.
    std::string group = std::string(PathToProgram(folder / "data").View()) + "\\pack.grp";

    FileStream logo((group + "@Logo.BMP").c_str(), FileMode::Read);
    ASSERT_TRUE(logo.IsOpen());
    EXPECT_EQ(logo.Size(), 16);
    EXPECT_EQ(ReadAll(logo), "BM picture bytes");
    // Positions count from the start of the member, not of the group: 3 skips "BM " and lands on
    // "pic".
    EXPECT_TRUE(logo.Seek(3));
    char three[3];
    EXPECT_EQ(logo.Read(three, 3), 3);
    EXPECT_EQ(std::string(three, 3), "pic");

    // With kShareCompressed a gzip member is unpacked as well, so the read gives the original
    // text.
    FileStream compressed((group + "@small.gz").c_str(), FileMode::Read, kShareCompressed);
    ASSERT_TRUE(compressed.IsOpen());
    EXPECT_TRUE(compressed.IsCompressed());
    EXPECT_EQ(ReadAll(compressed), "packed logo");

    FileOpenResult write = OpenFileHandle((group + "@logo.bmp").c_str(), FileMode::Write, 0);
    EXPECT_FALSE(write.IsOpen());
    EXPECT_EQ(write.error_text, "Group files can only be accessed in read-only mode");
    FileOpenResult missing = OpenFileHandle((group + "@none").c_str(), FileMode::Read, 0);
    EXPECT_EQ(missing.error_text, "File not found (inside group file)");
}

TEST(GroupFiles, BadDirectoriesAreNotFound) {
    TempFolder folder;
    std::string good = GroupFile({{"a", "data"}});
    std::string out_of_file = good;
    // Byte 11 is the top byte of the only entry's offset. The flip turns the decoded 72 into
    // 0x7F000048, while the file has 76 bytes.
    out_of_file[11] ^= 0x7F;  // offset beyond the end
    std::string many = good;
    // The count becomes 127, whose entries would need 8 + 127 * 64 = 8136 bytes.
    many[4] = '\x7F';  // more entries than the file holds
    // The other magic keeps the low byte 0x5A, so its entries still decode and only the magic
    // itself is wrong. The last case ends inside the count.
    for (const std::string& bytes :
         {GroupFile({{"a", "data"}}, 0x3BC2CA5A), out_of_file, many, good.substr(0, 5)}) {
        TempFolder::Write(folder / "bad.grp", bytes);
        FileOpenResult result = OpenFileHandle((folder / "bad.grp@a").c_str(), FileMode::Read, 0);
        EXPECT_FALSE(result.IsOpen());
        EXPECT_EQ(result.error_text, "File not found (inside group file)");
    }
}

TEST(GzipFiles, EveryFlushStartsAMemberAndReadingTakesThemAll) {
    TempFolder folder;
    std::string path = folder / "journal.gz";
    std::string first = Text(50000), second = Text(1234);
    {
        FileStream out(path.c_str(), FileMode::Write, kShareCompressed);
        ASSERT_TRUE(out.IsCompressed());
        ASSERT_TRUE(out.Write(first));
        // Flush ends the first gzip member, and the second text goes into a member of its own that
        // Close ends.
        ASSERT_TRUE(out.Flush());
        ASSERT_TRUE(out.Write(second));
        ASSERT_TRUE(out.Close());
    }
    std::string raw = TempFolder::Read(path);
    EXPECT_EQ(raw.substr(0, 2), "\x1F\x8B");
    EXPECT_LT(raw.size(), first.size());

    FileStream in(path.c_str(), FileMode::Read, kShareCompressed);
    ASSERT_TRUE(in.IsOpen());
    EXPECT_TRUE(in.IsCompressed());
    EXPECT_EQ(in.Size(), static_cast<int64_t>(first.size() + second.size()));
    EXPECT_EQ(ReadAll(in), first + second);
    // ReadAll left the stream at its end, so this seeks backwards, in unpacked bytes.
    EXPECT_TRUE(in.Seek(10));
    char ten[10];
    ASSERT_EQ(in.Read(ten, 10), 10);
    EXPECT_EQ(std::string(ten, 10), first.substr(10, 10));

    // An empty member at the end counts for nothing.
    TempFolder::Write(path, std::string(String(first).Gzip().View()) + std::string(String().Gzip().View()));
    // The length stored at the end of a gzip file covers its last member only, here 0, so the size
    // has to come from all members.
    FileStream padded(path.c_str(), FileMode::Read, kShareCompressed);
    EXPECT_EQ(padded.Size(), static_cast<int64_t>(first.size()));
}

namespace {

// A file system whose files hand their data over at close or not, as the test says, and whose
// duplicates fail to close while failing is set.
struct HandOverWatch : FakeFileSystem {
    bool hands_over = false;
    bool failing = false;
    int asked = 0, duplicates = 0;
    bool HandsOverAtClose(int) override {
        ++asked;
        return hands_over;
    }
    int Duplicate(int fd) override {
        ++duplicates;
        return FakeFileSystem::Duplicate(fd);
    }
    int Close(int fd) override {
        // The descriptor is really closed before a failure is reported, so nothing leaks and the
        // data still reaches the file.
        int result = FakeFileSystem::Close(fd);
        if (failing) {
            errno = EIO;
            return -1;
        }
        return result;
    }
};

}  // namespace

// Only a file system that hands the data over at close is made to, by closing a duplicate at each
// flush, and its failure to do so is the flush's; a local file costs no call beyond the first look.
TEST(Flushes, CloseADuplicateOnlyWhereTheFileSystemHandsTheDataOverThen) {
    TempFolder folder;
    std::string path = folder / "data.txt";
    for (bool hands_over : {false, true}) {
        // Declared before the stream and so destroyed after it, which keeps the watch in place for
        // everything the stream does.
        HandOverWatch system;
        system.hands_over = hands_over;
        FileStream out(path.c_str(), FileMode::Write);
        ASSERT_TRUE(out.Write(std::string("first")));
        ASSERT_TRUE(out.Flush());
        ASSERT_TRUE(out.Write(std::string("second")));
        ASSERT_TRUE(out.Flush());
        EXPECT_EQ(system.asked, 1) << "asked once for the file";
        EXPECT_EQ(system.duplicates, hands_over ? 2 : 0);
        // Only Close fails from here on, not Write. A local file's flush closes nothing and so
        // still succeeds.
        system.failing = true;
        ASSERT_TRUE(out.Write(std::string("third")));
        EXPECT_EQ(out.Flush(), !hands_over) << "a refused hand-over is the flush's failure";
        system.failing = false;
        // Closing itself works again by now, so a false result can come only from the flush that
        // failed before.
        EXPECT_EQ(out.Close(), !hands_over) << "the stream remembers the failure";
        EXPECT_EQ(TempFolder::Read(path), "firstsecondthird");
    }
    // The system's own answer for the test's folder, a local disk.
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Both watches have called SetFileSystem(nullptr) on their way out, so the default file system
    // answers.
    EXPECT_FALSE(CurrentFileSystem().HandsOverAtClose(fd));
    ::close(fd);
}

// A close hands a local file's data over itself: it asks the file system nothing and closes no
// duplicate first, whatever the file system, and its own failure is the close's.
TEST(Flushes, ACloseAsksNothingBeforeClosingTheFile) {
    TempFolder folder;
    std::string path = folder / "data.txt";
    for (bool failing : {false, true}) {
        HandOverWatch system;
        system.hands_over = true;
        FileStream out(path.c_str(), FileMode::Write);
        ASSERT_TRUE(out.Write(std::string("written")));
        // Set after the write, so that the close is the only step that can fail.
        system.failing = failing;
        EXPECT_EQ(out.Close(), !failing);
        EXPECT_EQ(system.asked, 0);
        EXPECT_EQ(system.duplicates, 0);
        EXPECT_EQ(TempFolder::Read(path), "written");
    }
}

TEST(GzipFiles, PlainFilesReadAsTheyAreAndDamagedOnesFailToOpen) {
    TempFolder folder;
    std::string path = folder / "plain.txt";
    TempFolder::Write(path, "not compressed");
    FileStream plain(path.c_str(), FileMode::Read, kShareCompressed);
    ASSERT_TRUE(plain.IsOpen());
    // Asking for compression is no demand: a file that does not start as gzip is read unchanged.
    EXPECT_FALSE(plain.IsCompressed());
    EXPECT_EQ(ReadAll(plain), "not compressed");

    std::string packed(String(Text(20000)).Gzip().View());
    std::string damaged = packed;
    damaged[packed.size() / 2] ^= 0x40;
    // The cases are a file cut in half, one flipped bit in the middle, and the two gzip
    // identification bytes alone. Those two bytes are enough for a file to count as gzip, so it
    // fails instead of being read as plain text.
    for (const std::string& bytes : {packed.substr(0, packed.size() / 2), damaged, packed.substr(0, 2)}) {
        TempFolder::Write(path, bytes);
        FileOpenResult result = OpenFileHandle(path.c_str(), FileMode::Read, kShareCompressed);
        EXPECT_FALSE(result.IsOpen());
        EXPECT_EQ(result.error, FileErrorKind::Failed);
    }
}

TEST(Directories, ListingsGiveFilesOrFoldersInProgramForm) {
    TempFolder folder;
    std::string base(PathToProgram(folder.Path()).View());
    ASSERT_TRUE(MakeDirectory((base + "\\export").c_str()));
    ASSERT_TRUE(MakeDirectory((base + "\\export\\old").c_str()));
    TempFolder::Write(folder / "export/a.txt", "a");
    TempFolder::Write(folder / "export/b.txt", "b");

    // A directory gives its names in no fixed order, so they are sorted before comparing.
    auto sorted = [](std::vector<String> names) {
        std::vector<std::string> out;
        for (const String& name : names) out.emplace_back(name.View());
        std::sort(out.begin(), out.end());
        return out;
    };
    std::string prefix = base + "\\export\\";
    EXPECT_EQ(sorted(ListDirectory((prefix + "*").c_str(), kListFiles)),
              (std::vector<std::string>{prefix + "a.txt", prefix + "b.txt"}));
    EXPECT_EQ(sorted(ListDirectory((prefix + "*").c_str(), kListDirectories)),
              (std::vector<std::string>{prefix + "old"}));
    // Two files and one folder: the entries "." and ".." are not listed.
    EXPECT_EQ(ListDirectory((prefix + "*").c_str(), kListAll).size(), 3u);
    EXPECT_TRUE(FileExists((prefix + "a.txt").c_str()));
    EXPECT_TRUE(FileExists((prefix + "*.txt").c_str()));
    EXPECT_FALSE(FileExists((prefix + "c.txt").c_str()));

    EXPECT_TRUE(RenameFile((prefix + "a.txt").c_str(), (prefix + "c.txt").c_str()));
    EXPECT_TRUE(DeleteFile((prefix + "b.txt").c_str()));
    EXPECT_TRUE(RemoveDirectory((prefix + "old").c_str()));
    EXPECT_EQ(sorted(ListDirectory((prefix + "*").c_str(), kListAll)),
              (std::vector<std::string>{prefix + "c.txt"}));

    std::vector<String> items = {"Files\\Data", "temp"};
    EXPECT_TRUE(AnyItemStartsWith("files\\", items));
    // The item has to start with the text, not the other way round: "temp" is shorter than
    // "temporary" and does not match.
    EXPECT_FALSE(AnyItemStartsWith("temporary", items));
    AddRootItem(items);
    EXPECT_EQ(items.back(), "/");
}

TEST(Paths, NamesFoldersAndSeparators) {
    // Both separators count, and the folder keeps its last one, so folder and name joined give the
    // path back.
    struct Case {
        const char *path, *name, *folder;
    } cases[] = {
        {"a\\b/c.txt", "c.txt", "a\\b/"},
        {"plain", "plain", ""},
        {"dir\\", "", "dir\\"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathFileName(c.path), c.name) << c.path;
        EXPECT_EQ(PathDirectory(c.path), c.folder) << c.path;
    }
    EXPECT_EQ(PathToUnix("files\\data\\x"), "files/data/x");
    EXPECT_EQ(PathToProgram("files/data/x"), "files\\data\\x");
}

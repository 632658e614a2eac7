#include "foundation/files/remote_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/files/directory.h"
#include "foundation/files/file_handle.h"
#include "foundation/files/file_stream.h"
#include "support/temp_folder.h"

namespace {

// The master as the terminal network would reach it: records what is asked, answers from a text.
class RecordingMaster : public RemoteFiles {
  public:
    std::vector<std::string> calls;
    std::string contents = "master's file";
    int read_at = 0;

    FileOpenResult Open(const char* path, FileMode mode, int share) override {
        calls.push_back(std::string("open ") + path);
        FileOpenResult result;
        result.handle = 7;
        result.error = FileErrorKind::None;
        result.size = static_cast<int64_t>(contents.size());
        return result;
    }
    FileIoResult Read(int handle, void* buffer, int count) override {
        int n = std::min<int>(count, static_cast<int>(contents.size()) - read_at);
        std::memcpy(buffer, contents.data() + read_at, n);
        read_at += n;
        return {n, FileErrorKind::None};
    }
    FileIoResult Write(int handle, const void* bytes, int count) override {
        calls.push_back("write " + std::string(static_cast<const char*>(bytes), count));
        return {count, FileErrorKind::None};
    }
    bool Flush(int handle) override { return calls.push_back("flush"), true; }
    bool Commit(int handle) override { return calls.push_back("commit"), true; }
    bool Truncate(int handle, int64_t length) override { return true; }
    int64_t Seek(int handle, int64_t offset, int whence) override { return offset; }
    bool Close(int handle) override { return calls.push_back("close " + std::to_string(handle)), true; }
    bool Delete(const char* path) override { return calls.push_back(std::string("delete ") + path), true; }
    bool Rename(const char* from, const char* to) override { return true; }
    bool MakeDirectory(const char* path) override { return true; }
    bool RemoveDirectory(const char* path) override { return true; }
    std::vector<String> List(const char* pattern, int kind) override {
        return {String("files\\data\\remote")};
    }
};

// Client mode lasts for the rest of the process, so each case runs in a child process.
void ExpectInChild(const std::function<bool()>& body) {
    EXPECT_EXIT(std::exit(body() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace

TEST(RemoteFiles, AClientUsesTheMasterUnlessThisTerminalHasTheFileAndMayUseIt) {
    TempFolder folder;
    std::string local = folder / "local.txt";
    TempFolder::Write(local, "this terminal's file");
    ExpectInChild([&] {
        RecordingMaster master;
        EnableFileSharingClient(master);
        std::string bytes(64, '\0');
        // Local first finds the file here; its handle is local and never reaches the master.
        FileStream here(local.c_str(), FileMode::Read, kShareLocalFirst);
        bool local_ok = here.IsOpen() && IsLocalHandle(here.Handle()) && here.Read(bytes.data(), 64) == 20 &&
                        bytes.substr(0, 4) == "this";
        here.Close();
        // Without it the same path is the master's.
        FileStream remote(local.c_str(), FileMode::ReadWrite);
        bool remote_ok = remote.IsOpen() && !IsLocalHandle(remote.Handle()) &&
                         remote.Read(bytes.data(), 64) == 13 && bytes.substr(0, 13) == "master's file";
        remote.Write("x");
        remote.Close();
        DeleteFile("files\\data\\old");
        std::vector<std::string> expected = {"open " + local, "write x", "flush", "close 7",
                                             "delete files\\data\\old"};
        return local_ok && remote_ok && master.calls == expected &&
               ListDirectory("files\\data\\*", kListAll).size() == 1;
    });
}

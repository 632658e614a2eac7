#pragma once
// A file system that is the real one except for the faults a test asks for, with a clock that moves
// only when the file layer waits.
#include <cerrno>
#include <string>
#include <vector>

#include "foundation/files/file_system.h"

class FakeFileSystem : public FileSystem {
  public:
    FakeFileSystem() { SetFileSystem(this); }
    ~FakeFileSystem() override { SetFileSystem(nullptr); }

    // Opens of paths containing this text are refused with EACCES while refusing is set.
    std::string refuse;
    bool refusing = true;
    // Writes fail with ENOSPC once this many bytes have been written (negative: never).
    long disk_space = -1;
    int64_t now = 0;
    std::vector<int> waits;

    int Open(const char* path, int flags, int permissions) override {
        if (refusing && !refuse.empty() && std::string(path).find(refuse) != std::string::npos) {
            errno = EACCES;
            return -1;
        }
        return FileSystem::Open(path, flags, permissions);
    }
    ssize_t Write(int fd, const void* bytes, size_t count) override {
        if (disk_space >= 0) {
            if (disk_space == 0) {
                errno = ENOSPC;
                return -1;
            }
            if (static_cast<long>(count) > disk_space) count = static_cast<size_t>(disk_space);
            disk_space -= static_cast<long>(count);
        }
        return FileSystem::Write(fd, bytes, count);
    }
    int64_t NowMillis() override { return now; }
    void Wait(int milliseconds) override {
        waits.push_back(milliseconds);
        now += milliseconds;
    }
};

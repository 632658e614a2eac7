/*
 * Stands in for the operating system's calls so that code using them can be tested without
 * privileges or hardware. Most calls pass through Result, which logs a line of text in calls and
 * then fails or succeeds according to error. A test can change error between calls and read calls
 * afterwards.
 */
#pragma once
// System calls that touch nothing: each records its request and fails with the errno chosen (EPERM
// by default, as for a program without capabilities), or succeeds when error is 0. Installed for
// the fixture's lifetime.
#include <gmock/gmock.h>
#include <sys/mman.h>

#include <cerrno>
#include <string>
#include <vector>

#include "foundation/platform/system_calls.h"

class FakeSystemCalls : public SystemCalls {
  public:
    explicit FakeSystemCalls(int error = EPERM) : error(error) { SetSystemCalls(this); }
    ~FakeSystemCalls() override { SetSystemCalls(nullptr); }

    int Open(const char* path, int) override { return Result("open " + std::string(path), 7); }
    // Neither recorded nor made to fail, whatever error holds.
    int Close(int) override { return 0; }
    int Ioctl(int fd, unsigned long request, void*) override {
        return Result("ioctl " + std::to_string(fd) + " " + std::to_string(request), 0);
    }
    void* MapShared(int fd, size_t length) override {
        Result("mmap " + std::to_string(fd) + " " + std::to_string(length), 0);
        // Mapping fails even when error is 0, since there is no memory to hand out; ENODEV is then
        // the reason given.
        errno = error ? error : ENODEV;
        return MAP_FAILED;
    }
    int Unmap(void*, size_t) override { return Result("munmap", 0); }
    int SetTimeOfDay(const timeval& time) override {
        return Result("settimeofday " + std::to_string(time.tv_sec) + "." + std::to_string(time.tv_usec), 0);
    }
    int Reboot(int) override { return Result("reboot", 0); }
    int Iopl(int level) override { return Result("iopl " + std::to_string(level), 0); }
    uint8_t InByte(uint16_t port) override {
        calls.push_back("inb " + std::to_string(port));
        // Port access has no way to report an error, so it ignores error and reads all bits set.
        return 0xFF;
    }
    void OutByte(uint16_t port, uint8_t value) override {
        calls.push_back("outb " + std::to_string(port) + " " + std::to_string(value));
    }
    int Spawn(pid_t*, const char* const* argv) override { return Result(std::string("spawn ") + argv[0], 0); }
    pid_t WaitPid(pid_t, int*, int) override { return Result("waitpid", 0); }

    int error;
    std::vector<std::string> calls;

  private:
    int Result(std::string call, int success) {
        // Recorded before errno is set, so that nothing done for the record can overwrite it.
        calls.push_back(std::move(call));
        if (error == 0) return success;
        errno = error;
        return -1;
    }
};

#pragma once
// The operating-system calls that change the machine: the clock, power, I/O ports, consoles and
// child processes. Everything in platform/ reaches the kernel through this one interface so that
// tests replace it and never touch the real machine. Each call returns what the kernel call returns
// (-1 with errno set on failure).
#include <spawn.h>
#include <sys/time.h>
#include <sys/types.h>

#include <cstdint>

class SystemCalls {
  public:
    virtual ~SystemCalls() = default;
    virtual int Open(const char* path, int flags);
    virtual int Close(int fd);
    virtual int Ioctl(int fd, unsigned long request, void* argument);
    // mmap of length bytes of fd, shared for reading and writing; MAP_FAILED on failure.
    virtual void* MapShared(int fd, size_t length);
    // mmap of length bytes of fd from offset (a physical address on /dev/mem), shared for reading
    // and writing; MAP_FAILED on failure.
    virtual void* MapSharedAt(int fd, size_t length, off_t offset);
    virtual int Unmap(void* address, size_t length);
    // pread and pwrite of one descriptor at an offset (byte registers reached through /dev/mem).
    virtual ssize_t ReadAt(int fd, void* buffer, size_t length, off_t offset);
    virtual ssize_t WriteAt(int fd, const void* buffer, size_t length, off_t offset);
    virtual int SetTimeOfDay(const timeval& time);
    virtual int Reboot(int command);
    virtual int Iopl(int level);
    // One byte in from or out to an I/O port; the caller holds the I/O privilege.
    virtual uint8_t InByte(uint16_t port);
    virtual void OutByte(uint16_t port, uint8_t value);
    // posix_spawnp of argv (null-terminated) with the program's environment; the pid in *pid.
    virtual int Spawn(pid_t* pid, const char* const* argv);
    // The same with file actions (descriptors, folder) done in the child before the program runs.
    virtual int SpawnWith(pid_t* pid, const char* const* argv, const posix_spawn_file_actions_t* actions);
    virtual int Kill(pid_t pid, int signal);
    virtual pid_t WaitPid(pid_t pid, int* status, int options);
};

// The calls in use: the kernel's unless a test installed others.
SystemCalls& Sys();
// Installs calls (null restores the kernel's); the caller keeps ownership.
void SetSystemCalls(SystemCalls* calls);

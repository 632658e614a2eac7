#include "foundation/platform/system_calls.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/reboot.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

int SystemCalls::Open(const char* path, int flags) { return open(path, flags | O_CLOEXEC); }
int SystemCalls::Close(int fd) { return close(fd); }
int SystemCalls::Ioctl(int fd, unsigned long request, void* argument) { return ioctl(fd, request, argument); }
void* SystemCalls::MapShared(int fd, size_t length) {
    return mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
}
void* SystemCalls::MapSharedAt(int fd, size_t length, off_t offset) {
    return mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
}
ssize_t SystemCalls::ReadAt(int fd, void* buffer, size_t length, off_t offset) {
    return pread(fd, buffer, length, offset);
}
ssize_t SystemCalls::WriteAt(int fd, const void* buffer, size_t length, off_t offset) {
    return pwrite(fd, buffer, length, offset);
}
int SystemCalls::Unmap(void* address, size_t length) { return munmap(address, length); }
int SystemCalls::SetTimeOfDay(const timeval& time) { return settimeofday(&time, nullptr); }
int SystemCalls::Reboot(int command) { return reboot(command); }

int SystemCalls::Iopl(int level) {
#if defined(__x86_64__) || defined(__i386__)
    return iopl(level);
#else
    errno = ENOSYS;
    return -1;
#endif
}

uint8_t SystemCalls::InByte(uint16_t port) {
#if defined(__x86_64__) || defined(__i386__)
    uint8_t byte;
    asm volatile("inb %1, %0" : "=a"(byte) : "Nd"(port));
    return byte;
#else
    (void)port;
    return 0xFF;
#endif
}

void SystemCalls::OutByte(uint16_t port, uint8_t value) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
#else
    (void)port;
    (void)value;
#endif
}

int SystemCalls::Spawn(pid_t* pid, const char* const* argv) {
    int error = posix_spawnp(pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (error == 0) return 0;
    errno = error;
    return -1;
}

int SystemCalls::SpawnWith(pid_t* pid, const char* const* argv, const posix_spawn_file_actions_t* actions) {
    // The child starts with the signals a program expects, whatever this one ignores or blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    int error = posix_spawnp(pid, argv[0], actions, &attributes, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    if (error == 0) return 0;
    errno = error;
    return -1;
}

int SystemCalls::Kill(pid_t pid, int signal) { return kill(pid, signal); }

pid_t SystemCalls::WaitPid(pid_t pid, int* status, int options) { return waitpid(pid, status, options); }

namespace {
SystemCalls kernel_calls;
SystemCalls* installed = nullptr;
}  // namespace

SystemCalls& Sys() { return installed ? *installed : kernel_calls; }
void SetSystemCalls(SystemCalls* calls) { installed = calls; }

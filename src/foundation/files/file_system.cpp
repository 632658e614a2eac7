#include "foundation/files/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "foundation/time/clocks.h"
#include "foundation/time/delay.h"

namespace {

FileSystem real_system;
FileSystem* current_system = &real_system;

}  // namespace

int FileSystem::Open(const char* path, int flags, int permissions) {
    int fd;
    do fd = ::open(path, flags | O_CLOEXEC, permissions);
    while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t FileSystem::Read(int fd, void* buffer, size_t count) {
    ssize_t result;
    do result = ::read(fd, buffer, count);
    while (result < 0 && errno == EINTR);
    return result;
}

ssize_t FileSystem::Write(int fd, const void* bytes, size_t count) {
    ssize_t result;
    do result = ::write(fd, bytes, count);
    while (result < 0 && errno == EINTR);
    return result;
}

off_t FileSystem::Seek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
int FileSystem::Truncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int FileSystem::SyncData(int fd) { return ::fdatasync(fd); }
int FileSystem::StartWriteback(int fd) { return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }
int FileSystem::Sync(int fd) { return ::fsync(fd); }
int FileSystem::Duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }
int FileSystem::Close(int fd) { return ::close(fd); }

int64_t FileSystem::Size(int fd) {
    struct stat info;
    if (::fstat(fd, &info) != 0) return -1;
    return info.st_size;
}

int FileSystem::Unlink(const char* path) { return ::unlink(path); }
int FileSystem::Rename(const char* from, const char* to) { return std::rename(from, to); }
int FileSystem::MakeDirectory(const char* path, int permissions) { return ::mkdir(path, permissions); }
int FileSystem::RemoveDirectory(const char* path) { return ::rmdir(path); }
void FileSystem::SyncAll() { ::sync(); }

int64_t FileSystem::NowMillis() { return MonotonicMillis(); }

// The wait is a restricted scheduler pass, so the terminal keeps answering the network while a
// refused open is retried.
void FileSystem::Wait(int milliseconds) { SmallDelay(milliseconds); }

FileSystem& CurrentFileSystem() { return *current_system; }

void SetFileSystem(FileSystem* replacement) { current_system = replacement ? replacement : &real_system; }

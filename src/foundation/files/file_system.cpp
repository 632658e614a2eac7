/*
 * Passes the file layer's requests to the Linux system calls and holds the pointer that decides
 * which FileSystem object receives them. Callers fetch the object through CurrentFileSystem for
 * their calls, so SetFileSystem redirects later ones without any change to the callers. Open, Read
 * and Write repeat a call that a signal interrupted; the other calls return their first result.
 */
#include "foundation/files/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "foundation/time/clocks.h"
#include "foundation/time/delay.h"

namespace {

FileSystem real_system;
// The pointer does not own its target, so a replacement must stay alive until another one is set
// or the real system is restored.
FileSystem* current_system = &real_system;

}  // namespace

int FileSystem::Open(const char* path, int flags, int permissions) {
    int fd;
    // Close-on-exec is added to whatever flags the caller gives, so a program started by this one
    // does not inherit the descriptor.
    do fd = ::open(path, flags | O_CLOEXEC, permissions);
    while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t FileSystem::Read(int fd, void* buffer, size_t count) {
    ssize_t result;
    // A signal that arrives before any byte is transferred gives EINTR. A short count is returned
    // as it is, and the caller deals with the rest.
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
// Offset 0 with length 0 covers the file from its start to its end.
int FileSystem::StartWriteback(int fd) { return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }
int FileSystem::Sync(int fd) { return ::fsync(fd); }
// Takes the lowest free descriptor and sets close-on-exec on it, which a plain dup would not do.
int FileSystem::Duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }
// Not repeated on EINTR: Linux has released the descriptor by then, and a second close could hit a
// file that has just been given the same number.
int FileSystem::Close(int fd) { return ::close(fd); }

bool FileSystem::HandsOverAtClose(int fd) {
    // The local disk file systems, by their magic numbers; any other may be a network one.
    static constexpr unsigned long kLocal[] = {
        0xEF53,      // ext2, ext3, ext4
        0x58465342,  // xfs
        0x9123683E,  // btrfs
        0xF2F52010,  // f2fs
        0x01021994,  // tmpfs
        0x858458F6,  // ramfs
        0x794C7630,  // overlayfs
        0x4D44,      // vfat
        0x2011BAB0,  // exfat
        0x5346544E,  // ntfs
        0x7366746E,  // ntfs3
        0x2FC12FC1,  // zfs
        0x3153464A,  // jfs
        0x52654973,  // reiserfs
        0x24051905,  // ubifs
        0x72B6,      // jffs2
        0xCA451A4E,  // bcachefs
    };
    struct statfs info {};
    // An unknown type gets the cautious answer, the same as a file system missing from the list.
    if (::fstatfs(fd, &info) != 0) return true;
    const auto type = static_cast<unsigned long>(info.f_type);
    for (unsigned long local : kLocal)
        if (type == local) return false;
    return true;
}

int64_t FileSystem::Size(int fd) {
    struct stat info;
    // Asks for the metadata instead of seeking to the end, so the descriptor's offset stays where
    // it is.
    if (::fstat(fd, &info) != 0) return -1;
    return info.st_size;
}

int FileSystem::Unlink(const char* path) { return ::unlink(path); }
int FileSystem::Rename(const char* from, const char* to) { return std::rename(from, to); }
int FileSystem::MakeDirectory(const char* path, int permissions) { return ::mkdir(path, permissions); }
int FileSystem::RemoveDirectory(const char* path) { return ::rmdir(path); }
void FileSystem::SyncAll() { ::sync(); }

// A monotonic clock keeps the time limit of a retried open unaffected by changes to the system
// date.
int64_t FileSystem::NowMillis() { return MonotonicMillis(); }

// The wait is a restricted scheduler pass, so the terminal keeps answering the network while a
// refused open is retried.
void FileSystem::Wait(int milliseconds) { SmallDelay(milliseconds); }

FileSystem& CurrentFileSystem() { return *current_system; }

void SetFileSystem(FileSystem* replacement) { current_system = replacement ? replacement : &real_system; }

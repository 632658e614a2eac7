#pragma once
// The operating system under the file layer. Every system call of the file layer goes through the
// current FileSystem, so a test can replace one call (refuse an open, fill the disk, move the clock)
// and keep the rest. The base class is the real system; a replacement derives from it.
#include <sys/types.h>

#include <cstdint>

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // Each returns the system call's result: -1 with errno set on failure.
    virtual int Open(const char* path, int flags, int permissions);
    virtual ssize_t Read(int fd, void* buffer, size_t count);
    virtual ssize_t Write(int fd, const void* bytes, size_t count);
    virtual off_t Seek(int fd, off_t offset, int whence);
    virtual int Truncate(int fd, off_t length);
    virtual int SyncData(int fd);
    // Starts writing the file's dirty pages to the disk and returns without waiting; it makes
    // nothing durable by itself (SyncData does).
    virtual int StartWriteback(int fd);
    virtual int Sync(int fd);
    virtual int Duplicate(int fd);
    virtual int Close(int fd);
    // Whether closing a descriptor of the file makes its file system hand over what was written and
    // report the errors of that (network file systems do); false on a local disk, where written data
    // is the kernel's at once, and true when the system cannot tell.
    virtual bool HandsOverAtClose(int fd);
    // The file's size in bytes, or -1.
    virtual int64_t Size(int fd);
    virtual int Unlink(const char* path);
    virtual int Rename(const char* from, const char* to);
    virtual int MakeDirectory(const char* path, int permissions);
    virtual int RemoveDirectory(const char* path);
    virtual void SyncAll();

    // The program's monotonic clock in milliseconds, and the wait between attempts of a refused open,
    // which keeps the scheduler's restricted processes running.
    virtual int64_t NowMillis();
    virtual void Wait(int milliseconds);
};

// The file system in use; the real one unless a replacement is set.
FileSystem& CurrentFileSystem();
// Installs a replacement (not owned); null restores the real system.
void SetFileSystem(FileSystem* replacement);

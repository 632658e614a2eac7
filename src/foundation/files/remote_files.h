#pragma once
// The files of the master terminal as a file-sharing client reaches them. The terminal network
// implements it; the file layer sends every operation on a master's handle or path through it.
#include <vector>

#include "foundation/files/file_types.h"

class RemoteFiles {
  public:
    virtual ~RemoteFiles() = default;
    virtual FileOpenResult Open(const char* path, FileMode mode, int share) = 0;
    virtual FileIoResult Read(int handle, void* buffer, int count) = 0;
    virtual FileIoResult Write(int handle, const void* bytes, int count) = 0;
    virtual bool Flush(int handle) = 0;
    virtual bool Commit(int handle) = 0;
    virtual bool Truncate(int handle, int64_t length) = 0;
    virtual int64_t Seek(int handle, int64_t offset, int whence) = 0;
    virtual bool Close(int handle) = 0;
    virtual bool Delete(const char* path) = 0;
    virtual bool Rename(const char* from, const char* to) = 0;
    virtual bool MakeDirectory(const char* path) = 0;
    virtual bool RemoveDirectory(const char* path) = 0;
    // Names matching the pattern in program form; kind bit 0 files, bit 1 directories.
    virtual std::vector<String> List(const char* pattern, int kind) = 0;
};

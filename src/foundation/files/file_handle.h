#pragma once
// Handle-level file operations. Each runs on this terminal, or, on a file-sharing client, on the
// master through RemoteFiles. Paths are in program form ('\' separators). Locally a path holding
// '@' names a member of a read-only group file, and share flag kShareCompressed opens gzip streams.
// A handle of a file opened here carries kLocalHandleBit; -1 is no handle.
#include <cstdint>

#include "foundation/files/file_types.h"

class RemoteFiles;

inline constexpr int kLocalHandleBit = 0x40000000;
// This terminal's number in the records of streams opened for itself.
inline constexpr int kThisTerminal = 0;

[[nodiscard]] FileOpenResult OpenFileHandle(const char* path, FileMode mode, int share);
// The local open, also used by the master to serve a client's open; terminal is the requester.
[[nodiscard]] FileOpenResult OpenLocalFile(const char* path, FileMode mode, int share, int terminal);
FileIoResult ReadFileHandle(int handle, void* buffer, int count);
FileIoResult WriteFileHandle(int handle, const void* bytes, int count);
// Ends the current gzip member of a compressed stream and hands the data to the system.
bool FlushFileHandle(int handle);
// As FlushFileHandle, then writes the file's data to the disk.
bool CommitFileHandle(int handle);
// Starts writing what was handed over to the disk without waiting (a hint; only a commit makes it
// durable). Files on a remote share and compressed ones are left to their commit.
void StartFileHandleWriteback(int handle);
bool TruncateFileHandle(int handle, int64_t length);
// whence 0 start, 1 current, 2 end. Returns the new position, or -1.
int64_t SeekFileHandle(int handle, int64_t offset, int whence);
// False when the last data could not be written or the system reported an error.
bool CloseFileHandle(int handle);
bool IsLocalHandle(int handle);
// Where the plain file open here under handle is now: still the one that path names, removed from
// every folder, or elsewhere (renamed or replaced since, or not a plain local file).
enum class OpenFileState : uint8_t { AtPath, Removed, Elsewhere };
OpenFileState OpenFileStateAt(int handle, const char* path);
// True when the file open here under handle has been removed from every folder.
bool IsRemovedHandle(int handle);

// Makes this terminal a file-sharing client of the master reached through remote (not owned).
void EnableFileSharingClient(RemoteFiles& remote);
bool IsFileSharingClient();
// The master as a file-sharing client reaches it, or null on a terminal that is not one.
RemoteFiles* FileSharingRemote();
// Closes every compressed stream opened on behalf of the terminal.
void CloseTerminalStreams(int terminal);

#pragma once
// Deleting, renaming, listing and testing files by program path. On a file-sharing client these go
// to the master, without waiting except for listings. Under "ReadOnly" nothing is changed.
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

// Kinds of names a listing returns (bits).
enum ListKind : int {
    kListFiles = 1,
    kListDirectories = 2,
    kListAll = 3,
};

// True when removed, refused under "ReadOnly", or sent to the master.
bool DeleteFile(const char* path);
// What keeps files open by name hears here of those names' removals and renames (either side):
// WatchedNameChanges counts the ones through DeleteFile and RenameFile that touched a name being
// watched. Each WatchFileName of a path is ended by one UnwatchFileName.
void WatchFileName(const char* path);
void UnwatchFileName(const char* path);
[[nodiscard]] uint64_t WatchedNameChanges();
// False when the rename failed or "ReadOnly" refused it.
[[nodiscard]] bool RenameFile(const char* from, const char* to);
bool MakeDirectory(const char* path);
bool RemoveDirectory(const char* path);
// Every name matching the shell-style pattern, as full paths in program form; a directory comes
// without its trailing separator. The order is the system's.
[[nodiscard]] std::vector<String> ListDirectory(const char* pattern, int kind);
// True when the path (or, with wildcards, anything) exists.
[[nodiscard]] bool FileExists(const char* path);
// True when an item begins with text, compared without regard to case over the text's length.
[[nodiscard]] bool AnyItemStartsWith(std::string_view text, const std::vector<String>& items);
// Appends the root "/" to a list of folders.
void AddRootItem(std::vector<String>& items);
// Writes all buffered data of the system to the disks.
void SyncDisks();
// Opens the file with the desktop's program for it ("xdg-open") and waits until that ends.
void OpenWithDesktop(const char* path);

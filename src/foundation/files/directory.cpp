/*
 * Changes and looks up file names, choosing for each call between the master and this machine. The
 * calls that change something ask for a remote first, then for read-only mode, and only then
 * convert the path and use the current file system. Deletes and renames made here also check the
 * converted names against a shared table of watched names and advance one counter that watchers
 * can compare.
 */
#include "foundation/files/directory.h"

#include <glob.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "foundation/files/file_handle.h"
#include "foundation/files/file_settings.h"
#include "foundation/files/file_system.h"
#include "foundation/files/path.h"
#include "foundation/files/remote_files.h"
#include "foundation/platform/child_process.h"

namespace {

std::unordered_map<std::string, int> watched_names;  // system path: how many watch it
uint64_t watched_name_changes = 0;

// Runs before the system call, so the counter also moves for a delete or rename that then fails; a
// watcher may look again for nothing.
void NoteNameChange(const String& system_path) {
    if (!watched_names.empty() && watched_names.contains(std::string(system_path.View())))
        ++watched_name_changes;
}

}  // namespace

// Counts are kept by converted path: a path watched twice has count 2 and stays watched until its
// second UnwatchFileName.
void WatchFileName(const char* path) { ++watched_names[std::string(PathToUnix(path).View())]; }

void UnwatchFileName(const char* path) {
    auto at = watched_names.find(std::string(PathToUnix(path).View()));
    if (at != watched_names.end() && --at->second <= 0) watched_names.erase(at);
}

uint64_t WatchedNameChanges() { return watched_name_changes; }

bool DeleteFile(const char* path) {
    // The comma drops what the remote call returns, so true means sent, not done.
    if (RemoteFiles* remote = FileSharingRemote()) return remote->Delete(path), true;
    if (FilesReadOnly()) return true;
    const String system_path = PathToUnix(path);
    NoteNameChange(system_path);
    return CurrentFileSystem().Unlink(system_path.CStr()) == 0;
}

bool RenameFile(const char* from, const char* to) {
    if (RemoteFiles* remote = FileSharingRemote()) return remote->Rename(from, to), true;
    // Unlike the other changes, a refused rename reports failure, so callers do not take the
    // target for replaced.
    if (FilesReadOnly()) return false;
    const String system_from = PathToUnix(from);
    const String system_to = PathToUnix(to);
    NoteNameChange(system_from);
    NoteNameChange(system_to);
    return CurrentFileSystem().Rename(system_from.CStr(), system_to.CStr()) == 0;
}

bool MakeDirectory(const char* path) {
    if (RemoteFiles* remote = FileSharingRemote()) return remote->MakeDirectory(path), true;
    if (FilesReadOnly()) return true;
    return CurrentFileSystem().MakeDirectory(PathToUnix(path).CStr(), 0777) == 0;
}

bool RemoveDirectory(const char* path) {
    if (RemoteFiles* remote = FileSharingRemote()) return remote->RemoveDirectory(path), true;
    if (FilesReadOnly()) return true;
    return CurrentFileSystem().RemoveDirectory(PathToUnix(path).CStr()) == 0;
}

std::vector<String> ListDirectory(const char* pattern, int kind) {
    if (RemoteFiles* remote = FileSharingRemote()) return remote->List(pattern, kind);
    std::vector<String> names;
    int flags = GLOB_MARK | GLOB_NOSORT;
    // GLOB_ONLYDIR is only a hint to glob, so the loop still tests each name against kind.
    if ((kind & kListAll) == kListDirectories) flags |= GLOB_ONLYDIR;
    glob_t found{};
    if (glob(PathToUnix(pattern).CStr(), flags, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            std::string_view name = found.gl_pathv[i];
            // GLOB_MARK ends directories with a slash, which is what tells them from files here.
            bool directory = name.size() > 1 && name.ends_with('/');
            if (directory) name.remove_suffix(1);
            if (kind & (directory ? kListDirectories : kListFiles)) names.push_back(PathToProgram(name));
        }
    }
    // found starts zeroed, so freeing it is also valid after a failed glob.
    globfree(&found);
    return names;
}

bool FileExists(const char* path) {
    if (FileSharingRemote()) return !ListDirectory(path, kListAll).empty();
    // A name without wildcards is looked up alone, as the listing would, without building one.
    const String system_path = PathToUnix(path);
    if (system_path.View().find_first_of("*?[") != std::string_view::npos)
        return !ListDirectory(path, kListAll).empty();
    struct stat info {};
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    return ::lstat(system_path.CStr(), &info) == 0;
}

// An empty text matches any item, but an empty list gives false.
bool AnyItemStartsWith(std::string_view text, const std::vector<String>& items) {
    for (const String& item : items) {
        if (static_cast<size_t>(item.Length()) < text.size()) continue;
        bool same = true;
        for (size_t i = 0; same && i < text.size(); ++i)
            same = std::tolower(static_cast<unsigned char>(item[static_cast<int>(i)])) ==
                   std::tolower(static_cast<unsigned char>(text[i]));
        if (same) return true;
    }
    return false;
}

void AddRootItem(std::vector<String>& items) { items.emplace_back("/"); }

void SyncDisks() { CurrentFileSystem().SyncAll(); }

void OpenWithDesktop(const char* path) {
    if (std::optional<pid_t> child = StartChildProcess({String("xdg-open"), PathToUnix(path)}))
        (void)WaitChildProcess(*child);
}

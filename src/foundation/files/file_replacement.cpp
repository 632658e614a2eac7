/*
 * Saves through a temporary file that takes the target's name only after its data is committed and
 * closed. Whole-file saves and copies go through the same class, so an early return from them
 * leaves the cleanup to its destructor. Read-only mode is sampled once, at construction, and turns
 * the object into one that accepts and discards everything.
 */
#include "foundation/files/file_replacement.h"

#include <fcntl.h>

#include <algorithm>
#include <vector>

#include "foundation/files/directory.h"
#include "foundation/files/file_handle.h"
#include "foundation/files/file_settings.h"
#include "foundation/files/file_system.h"
#include "foundation/files/path.h"
#include "foundation/log/log.h"

namespace {

constexpr int kCopyPiece = 65536;

// Makes a rename in the folder survive a power cut.
void SyncFolderOf(const String& path) {
    // On a client the folder is the master's, so there is nothing to sync here.
    if (IsFileSharingClient()) return;
    String folder = PathToUnix(PathDirectory(path));
    FileSystem& system = CurrentFileSystem();
    int fd = system.Open(folder.IsEmpty() ? "." : folder.CStr(), O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) return;
    system.Sync(fd);
    system.Close(fd);
}

}  // namespace

FileReplacement::FileReplacement(const char* path, int share)
    : path_(path), temporary_(String(path) + ".tmp"), dropped_(FilesReadOnly()) {
    if (!dropped_) stream_.Open(temporary_.CStr(), FileMode::Write, share);
}

FileReplacement::~FileReplacement() {
    // Also leaves everything alone after any Commit that got going, which has already renamed or
    // deleted the temporary file.
    if (done_ || dropped_ || !stream_.IsOpen()) return;
    stream_.Close();
    DeleteFile(temporary_.CStr());
}

bool FileReplacement::Write(const void* bytes, int length) {
    if (dropped_) return true;
    return stream_.Write(bytes, length) >= 0;
}

bool FileReplacement::WriteLine(std::string_view text) { return dropped_ || stream_.WriteLine(text); }

bool FileReplacement::Commit() {
    if (dropped_) return true;
    if (done_ || !stream_.IsOpen()) return false;
    // Set before the steps can fail, so a second Commit returns false.
    done_ = true;
    bool ok = stream_.Commit();
    // Close comes first in the expression so that it runs even after a failed commit.
    ok = stream_.Close() && ok;
    if (ok && !RenameFile(temporary_.CStr(), path_.CStr())) ok = false;
    if (!ok) {
        Log(LogCategory::File, 1, "save of %s failed, file left unchanged", path_.CStr());
        DeleteFile(temporary_.CStr());
        return false;
    }
    SyncFolderOf(path_);
    return true;
}

bool SaveWholeFile(const char* path, std::string_view bytes, int share) {
    FileReplacement file(path, share);
    return file.IsOpen() && file.Write(bytes) && file.Commit();
}

bool CopyFile(const char* source, const char* destination) {
    FileStream in(source, FileMode::Read);
    if (!in.IsOpen()) return false;
    FileReplacement out(destination);
    if (!out.IsOpen()) return false;
    // An empty file still gets a 1-byte buffer, 200 bytes get 200, and 1 MB gets 65536.
    int piece = static_cast<int>(std::clamp<int64_t>(in.Size(), 1, kCopyPiece));
    std::vector<char> buffer(piece);
    int got;
    while ((got = in.Read(buffer.data(), piece)) > 0)
        if (!out.Write(buffer.data(), got)) return false;
    // Read ends the loop both at the end and on an error; HasFailed keeps a half-read source from
    // replacing the destination.
    return !in.HasFailed() && out.Commit();
}

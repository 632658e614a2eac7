/*
 * Carries out the file requests of other terminals on this machine's files. OnRequest chooses a
 * handler by the operation byte, and the handler checks the layout before it acts. Open notes in
 * owners_ which terminal a handle belongs to; reads, writes and the other handle requests pass
 * through Owns before they reach the file. Handles are sent and stored without kLocalHandleBit,
 * which is put back for each local file call. Opens, renames and unlinks compare their paths with
 * the signing keys first.
 */
#include "net/files/remote_file_server.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "foundation/core/byte_reader.h"
#include "foundation/crypto/document_signature.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_handle.h"
#include "foundation/files/path.h"
#include "foundation/log/log.h"
#include "net/files/orvnet_send.h"
#include "net/tunnel/tunnel_client.h"

namespace {

// Where the path's file lives: its directory resolved through every link, then its name.
std::optional<String> Location(const String& unix_path) {
    // Only the directory is resolved, because realpath fails on a path that does not exist and the
    // file may not be there yet. If /a/link points to /b, then /a/link/key becomes /b/key.
    String directory = PathDirectory(unix_path.View());
    // A bare file name has no directory part; "." stands for the working directory.
    if (directory.IsEmpty()) directory = ".";
    char resolved[PATH_MAX];
    // A directory that cannot be resolved gives no location, and IsSameFile then finds no match by
    // location.
    if (!realpath(directory.CStr(), resolved)) return std::nullopt;
    return String(resolved) + "/" + PathFileName(unix_path.View());
}

// The path as the system opens it: a group member ("file@member") is read from its group file.
String SystemPath(std::string_view path) {
    String unix_path = PathToUnix(path);
    // "data.grp@one" becomes "data.grp". The comparison with the keys must use the file that is
    // really opened, or a key with a member name attached would count as another file.
    int at = unix_path.Find("@");
    return at >= 0 ? String(unix_path.View().substr(0, at)) : unix_path;
}

// The data starts at offset 16, after the header and three integers. With a count of 0 the data
// pointer is not used and may be null.
void SendReadReply(int sender, int id, int count, FileErrorKind error, const uint8_t* data) {
    String message = orvnet::Begin(OrvnetOp::ReadReply);
    ByteWriter out(message);
    out.I32(id);
    out.I32(count);
    out.I32(static_cast<int>(error));
    if (count > 0) message.AppendBytes(data, count);
    orvnet::Send(sender, message);
}

void SendOpenReply(int sender, int id, int handle, FileErrorKind error, int64_t size) {
    String message = orvnet::Begin(OrvnetOp::OpenReply);
    ByteWriter out(message);
    out.I32(id);
    out.I32(handle);
    out.I32(static_cast<int>(error));
    // The size travels in 32 bits with its sign, so a larger one is limited instead of wrapping
    // round: 3000000000 is sent as 2147483647. A wrapped value could turn negative, which the
    // client reads as a compressed file.
    out.I32(static_cast<int32_t>(std::clamp<int64_t>(size, INT32_MIN, INT32_MAX)));
    orvnet::Send(sender, message);
}

}  // namespace

namespace {

// Two tests in turn. Device and inode match a file under any hard or symbolic link, but need both
// files to exist; the resolved location also works while one of them is missing.
bool IsSameFile(const String& key_path, const char* path) {
    String key = SystemPath(key_path.View());
    String target = SystemPath(path);
    struct stat key_info, target_info;
    if (stat(key.CStr(), &key_info) == 0 && stat(target.CStr(), &target_info) == 0 &&
        key_info.st_dev == target_info.st_dev && key_info.st_ino == target_info.st_ino)
        return true;
    // Also before the key exists, so that no client can put its own key in its place.
    std::optional<String> key_location = Location(key);
    std::optional<String> target_location = Location(target);
    return key_location && target_location && key_location->Equals(target_location->View());
}

}  // namespace

bool IsSigningKeyFile(const char* path) {
    return IsSameFile(SigningKeyPath(), path) || IsSameFile(TunnelDeviceKeyPath(), path);
}

// Expects the handle as the client sends it, without the local mark; one that carries the mark is
// not in the map and is refused like an unknown one. A handle of another terminal fails in the
// same way.
bool RemoteFileServer::Owns(int sender, int handle) const {
    auto found = owners_.find(handle);
    if (found != owners_.end() && found->second == sender) return true;
    Log(LogCategory::OrvNet, 1, "request from terminal %d on handle %d that it did not open refused", sender,
        handle);
    return false;
}

int RemoteFileServer::OpenCount(int terminal) const {
    return static_cast<int>(std::count_if(
        owners_.begin(), owners_.end(), [terminal](const auto& entry) { return entry.second == terminal; }));
}

void RemoteFileServer::CloseTerminalFiles(int terminal) {
    for (auto it = owners_.begin(); it != owners_.end();) {
        if (it->second == terminal) {
            // The map stores the bare number, so the local mark must be put back for the file
            // call.
            CloseFileHandle(it->first | kLocalHandleBit);
            // The loop goes on from the iterator that erase returns, as the erased one may not be
            // advanced. Removing the entry with the file matters too: a later file may get the
            // same number, and this terminal must not own it.
            it = owners_.erase(it);
        } else {
            ++it;
        }
    }
}

void RemoteFileServer::OnRequest(int sender, std::span<const uint8_t> payload) {
    // The operation is the second byte, so anything shorter cannot be dispatched. Operations not
    // listed below are ignored without an answer.
    if (payload.size() < 2) return;
    const uint8_t op = payload[1];
    switch (static_cast<OrvnetOp>(op)) {
        case OrvnetOp::Open:
            return Open(sender, payload);
        case OrvnetOp::Read:
            return Read(sender, payload);
        case OrvnetOp::Write:
            return Write(sender, payload);
        case OrvnetOp::Flush:
        case OrvnetOp::Truncate:
        case OrvnetOp::Seek:
        case OrvnetOp::Close:
        case OrvnetOp::Commit:
            return OnHandle(sender, op, payload);
        case OrvnetOp::List:
            return List(sender, payload);
        case OrvnetOp::Rename:
            // Renames and path requests are neither tied to a handle nor answered, so they need no
            // sender.
            return Rename(payload);
        case OrvnetOp::Unlink:
        case OrvnetOp::MakeDirectory:
        case OrvnetOp::RemoveDirectory:
            return OnPath(op, payload);
        default:
            return;
    }
}

void RemoteFileServer::Open(int sender, std::span<const uint8_t> payload) {
    ByteReader in(payload.data(), payload.size());
    in.Skip(4);
    int id = in.I32();
    int mode = in.I32();
    int share = in.I32();
    std::optional<std::string_view> text = orvnet::TextAt(payload, orvnet::kOpenHeader);
    // Header and path must both be complete before anything is opened; otherwise the request is
    // dropped.
    if (in.Failed() || !text) return;
    String path(*text);
    Log(LogCategory::OrvNet, 2, "received open request: file %s", path.CStr());
    // Tested before the file is opened, so a refused request does not touch the key in any mode.
    // The handle of -1 in the answer makes the client's Open return a failure instead of waiting
    // on.
    if (IsSigningKeyFile(path.CStr())) {
        Log(LogCategory::OrvNet, 1, "open of the signing key refused for terminal %d", sender);
        SendOpenReply(sender, id, -1, FileErrorKind::Failed, 0);
        return;
    }
    FileOpenResult opened = OpenLocalFile(path.CStr(), FileModeFromInt(mode), share, sender);
    int handle = -1;
    if (opened.IsOpen()) {
        // The client rejects a returned handle that has the local mark, so it is taken off here;
        // the owner is stored under the same bare number that later requests will carry.
        handle = opened.handle & ~kLocalHandleBit;
        owners_[handle] = sender;
    }
    // A negative size tells the client that the file is compressed: 500 is sent as -500.
    SendOpenReply(sender, id, handle, opened.error, opened.compressed ? -opened.size : opened.size);
    Log(LogCategory::OrvNet, 2, "sent open reply: handle %d", handle);
}

void RemoteFileServer::Read(int sender, std::span<const uint8_t> payload) {
    ByteReader in(payload.data(), payload.size());
    in.Skip(4);
    int id = in.I32();
    int handle = in.I32();
    int length = in.I32();
    // Without a complete header there may be no valid id to answer to.
    if (in.Failed()) return;
    Log(LogCategory::OrvNet, 2, "received read request: handle %d, length %d", handle, length);
    // The client waits for an answer, also to a request that is refused.
    if (length < 0 || !Owns(sender, handle)) {
        SendReadReply(sender, id, 0, FileErrorKind::Failed, nullptr);
        return;
    }
    // The stated length decides how much memory is allocated, so it is limited first. The client
    // splits its reads at the same limit, so it does not take this cut for the end of the file.
    length = std::min(length, orvnet::kMaxTransfer);
    auto data = std::make_unique<uint8_t[]>(std::max(length, 1));
    FileIoResult got = ReadFileHandle(handle | kLocalHandleBit, data.get(), length);
    // The count may be smaller than requested; the client ends its read on such a part.
    SendReadReply(sender, id, got.count, got.error, data.get());
    Log(LogCategory::OrvNet, 2, "sent read reply: handle %d, length %d", handle, got.count);
}

void RemoteFileServer::Write(int sender, std::span<const uint8_t> payload) {
    ByteReader in(payload.data(), payload.size());
    in.Skip(4);
    int handle = in.I32();
    int length = in.I32();
    if (in.Failed()) return;
    Log(LogCategory::OrvNet, 2, "received write request: handle %d, length %d", handle, length);
    // The sign is tested before the cast, which would turn -1 into a huge size. When fewer bytes
    // arrived than the length states, the whole write is dropped, not done in part.
    std::optional<std::string_view> data = length >= 0 ? in.Bytes(static_cast<size_t>(length)) : std::nullopt;
    if (!data || !Owns(sender, handle)) return;
    (void)WriteFileHandle(handle | kLocalHandleBit, data->data(), length);
}

// Handles the five operations whose payload starts with a handle. None of them is answered, so a
// refusal shows only in the log and a failed file call is not reported to the client.
void RemoteFileServer::OnHandle(int sender, uint8_t op, std::span<const uint8_t> payload) {
    ByteReader in(payload.data(), payload.size());
    in.Skip(4);
    int handle = in.I32();
    if (in.Failed()) return;
    // Only computed here; each case asks Owns about the bare handle before it uses this one.
    const int local = handle | kLocalHandleBit;
    switch (static_cast<OrvnetOp>(op)) {
        case OrvnetOp::Flush:
            Log(LogCategory::OrvNet, 2, "received flush request: handle %d", handle);
            if (Owns(sender, handle)) (void)FlushFileHandle(local);
            return;
        case OrvnetOp::Truncate: {
            Log(LogCategory::OrvNet, 2, "received truncate request: handle %d", handle);
            int length = in.I32();
            // The length is read after the common check above, so the reader is asked again. Owns
            // comes last and logs only requests that are otherwise well formed.
            if (!in.Failed() && length >= 0 && Owns(sender, handle)) (void)TruncateFileHandle(local, length);
            return;
        }
        case OrvnetOp::Seek: {
            int offset = in.I32();
            int whence = in.I32();
            if (in.Failed()) return;
            Log(LogCategory::OrvNet, 2, "received seek request: handle %d, position %d", handle, offset);
            // The same three whence values that the client's Seek lets through.
            if (whence >= 0 && whence <= 2 && Owns(sender, handle))
                (void)SeekFileHandle(local, offset, whence);
            return;
        }
        case OrvnetOp::Close:
            Log(LogCategory::OrvNet, 2, "received close request: handle %d", handle);
            if (Owns(sender, handle)) {
                // The entry goes whatever the close returns, so a second close of the same handle
                // is refused by Owns.
                owners_.erase(handle);
                (void)CloseFileHandle(local);
            }
            return;
        case OrvnetOp::Commit:
            Log(LogCategory::OrvNet, 2, "received commit request: handle %d", handle);
            if (Owns(sender, handle)) (void)CommitFileHandle(local);
            return;
        default:
            return;
    }
}

void RemoteFileServer::List(int sender, std::span<const uint8_t> payload) {
    ByteReader in(payload.data(), payload.size());
    in.Skip(4);
    int id = in.I32();
    if (in.Failed()) return;
    std::vector<String> names;
    // The kind byte is missing when the payload ends with the pattern's NUL.
    std::optional<std::string_view> pattern = orvnet::TextAt(payload, orvnet::kListHeader);
    // Without a terminated pattern no directory is read, but the reply still goes out with a count
    // of 0, because the client is waiting for it.
    if (pattern) {
        // The index just past the NUL: the pattern "*.txt" has 5 characters, so the kind is looked
        // for at kListHeader + 6.
        size_t end = orvnet::kListHeader + pattern->size() + 1;
        int kind = end < payload.size() ? static_cast<int>(payload[end]) : static_cast<int>(kListAll);
        names = ListDirectory(String(*pattern).CStr(), kind);
    }
    String message = orvnet::Begin(OrvnetOp::ListReply);
    // Gathered apart from the message because the count stands before the names and is known only
    // after the loop.
    String listed;
    uint32_t count = 0;
    for (const String& name : names) {
        // Stops at the first name that does not fit, even if a shorter one follows, so the reply
        // holds an unbroken run from the start of the list and count matches it.
        if (message.Length() + listed.Length() + name.Length() + 1 > orvnet::kMaxListReply) break;
        listed.Append(name);
        listed.AppendChar('\0');
        ++count;
    }
    ByteWriter out(message);
    out.I32(id);
    out.U32(count);
    message.Append(listed);
    orvnet::Send(sender, message);
}

void RemoteFileServer::Rename(std::span<const uint8_t> payload) {
    // The client sends both fields at full width, so a shorter payload is malformed.
    if (payload.size() < static_cast<size_t>(orvnet::kRenameSize)) return;
    // Each name must end within its own field; an old name without a NUL would otherwise run on
    // into the new one.
    std::optional<std::string_view> from =
        orvnet::TextAt(payload, orvnet::kPathHeader, orvnet::kRenameOldField);
    std::optional<std::string_view> to =
        orvnet::TextAt(payload, orvnet::kPathHeader + orvnet::kRenameOldField, orvnet::kRenameNewField);
    if (!from || !to) return;
    String old_path(*from), new_path(*to);
    Log(LogCategory::OrvNet, 2, "received rename request: %s to %s", old_path.CStr(), new_path.CStr());
    // Both sides matter: renaming from the key would take it away, and renaming onto it would put
    // another file in its place.
    if (IsSigningKeyFile(old_path.CStr()) || IsSigningKeyFile(new_path.CStr())) {
        Log(LogCategory::OrvNet, 1, "rename of the signing key refused");
        return;
    }
    (void)RenameFile(old_path.CStr(), new_path.CStr());
}

void RemoteFileServer::OnPath(uint8_t op, std::span<const uint8_t> payload) {
    // The field has room for kMaxShortPath characters and a NUL, which matches the longest path
    // the client sends.
    std::optional<std::string_view> text =
        orvnet::TextAt(payload, orvnet::kPathHeader, orvnet::kMaxShortPath + 1);
    if (!text) return;
    String path(*text);
    switch (static_cast<OrvnetOp>(op)) {
        case OrvnetOp::Unlink:
            Log(LogCategory::OrvNet, 2, "received unlink request: file %s", path.CStr());
            // Only this operation deletes a file, so the key test stands here, ahead of the
            // delete.
            if (IsSigningKeyFile(path.CStr())) {
                Log(LogCategory::OrvNet, 1, "unlink of the signing key refused");
                return;
            }
            (void)DeleteFile(path.CStr());
            return;
        case OrvnetOp::MakeDirectory:
            Log(LogCategory::OrvNet, 2, "received mkdir request: dir %s", path.CStr());
            (void)MakeDirectory(path.CStr());
            return;
        case OrvnetOp::RemoveDirectory:
            Log(LogCategory::OrvNet, 2, "received rmdir request: dir %s", path.CStr());
            (void)RemoveDirectory(path.CStr());
            return;
        default:
            return;
    }
}

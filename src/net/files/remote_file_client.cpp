/*
 * Turns each file call of this terminal into a message to the master. Opens, reads and lists put a
 * record on pending_, send, and stay in WaitReply until OnReply finds that record by its id, fills
 * it and marks it done. The other calls report success as soon as the message is sent, so a
 * failure on the master does not show in their result. Since no reply tells where a handle stands,
 * handles_ keeps a local account of position and size, which Open starts, Read, Write, Truncate
 * and Seek update, and Close drops.
 */
#include "net/files/remote_file_client.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/core/byte_reader.h"
#include "foundation/files/file_handle.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "net/files/orvnet_send.h"

namespace {

constexpr int64_t kReplyTimeoutTicks = 2729;  // 30 s

// Offsets and lengths are 64-bit in the interface but travel as 32-bit integers. The check comes
// before the cast, which would otherwise change the value: 2147483647 passes, 2147483648 is
// refused.
bool FitsWire(int64_t value) {
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

// True means that the request was sent, not that the master carried it out. There are no pad bytes
// here, so the path starts right after the code and operation bytes.
bool SendPathRequest(OrvnetOp op, const char* path, const char* what) {
    size_t length = std::strlen(path);
    // A path of exactly kMaxShortPath characters still passes: the master reads a field one byte
    // longer, which leaves room for the NUL.
    if (length > static_cast<size_t>(orvnet::kMaxShortPath)) {
        Log(LogCategory::OrvNet, 1, "%s request not sent: path too long", what);
        return false;
    }
    String message = orvnet::Begin(op, false);
    // The extra byte is the NUL; the master drops a path that has none within its field.
    message.AppendBytes(path, static_cast<int>(length + 1));
    orvnet::Send(kToMaster, message);
    return true;
}

// The pad bytes put the handle at offset 4, where the master's OnHandle reads it after skipping
// four bytes.
void SendHandleRequest(OrvnetOp op, int handle) {
    String message = orvnet::Begin(op);
    ByteWriter(message).I32(handle);
    orvnet::Send(kToMaster, message);
}

}  // namespace

// Overwrites the whole record, so a caller must set buffer, capacity or names after this call and
// before it sends. The list holds the record's address: the record may not move or go out of scope
// until WaitReply has removed it.
void RemoteFileClient::NewPendingRequest(PendingRequest& record) {
    record = PendingRequest{};
    record.id = next_id_++;
    pending_.Append(&record);
}

// Null is an ordinary result: a reply that comes after its request timed out no longer finds a
// record.
PendingRequest* RemoteFileClient::FindPendingRequest(int id) const {
    for (int i = 0; i < pending_.Count(); ++i)
        if (pending_[i]->id == id) return pending_[i];
    return nullptr;
}

void RemoteFileClient::WaitReply(const char* name, const char* path, PendingRequest& record) {
    Log(LogCategory::OrvNet, 3, "waiting for reply to %s %s (id: %d)", name, path, record.id);
    const int64_t start = GetTicks();
    while (!record.done) {
        int64_t waited = GetTicks() - start;
        // At exactly 2729 ticks the loop goes round once more with left_ms = 0 + 20. The extra 20
        // ms also cover the fraction lost in the division, so that the last wake-up falls past the
        // limit and not just short of it.
        if (waited > kReplyTimeoutTicks) break;
        // Wake up no later than the deadline, so that a silent master is noticed.
        int64_t left_ms = (kReplyTimeoutTicks - waited) * 1000 / kTicksPerSecond + 20;
        RunScheduler(left_ms, true, Restriction::Restricted, "OrvNetWaitReply");
    }
    // Done after a timeout too: the record lives on the caller's stack, and a late reply must not
    // find a pointer to it once the caller has returned.
    pending_.Remove(&record);
    if (!record.done) {
        String message = String::Format("Orvanto NET not responding. %s %s\n", name, path);
        RequestShutdown(message.CStr(), false);
    }
    Log(LogCategory::OrvNet, 3, "reply received (id: %d)", record.id);
}

FileOpenResult RemoteFileClient::Open(const char* path, FileMode mode, int share) {
    PendingRequest record;
    NewPendingRequest(record);
    // The path follows at offset 16, after the four header bytes and three 4-byte integers.
    String message = orvnet::Begin(OrvnetOp::Open);
    ByteWriter out(message);
    out.I32(record.id);
    out.I32(static_cast<int>(mode));
    out.I32(share);
    message.AppendBytes(path, static_cast<int>(std::strlen(path) + 1));
    orvnet::Send(kToMaster, message);
    Log(LogCategory::OrvNet, 2, "sent open request: file %s", path);
    WaitReply("OPEN", path, record);

    FileOpenResult result;
    result.error = record.error;
    // A handle of the master never carries the mark of this terminal's own handles.
    if (record.result < 0 || IsLocalHandle(record.result)) {
        // A reply without a usable handle must not look like a success, so an error of None
        // becomes Failed; a more specific error from the master is kept.
        if (result.error == FileErrorKind::None) result.error = FileErrorKind::Failed;
        return result;
    }
    result.handle = record.result;
    // The handle alone decides success: with a usable one, an error in the reply is dropped.
    result.error = FileErrorKind::None;
    // The sign carries the compression mark: -500 gives compressed = true and size 500.
    result.compressed = record.size < 0;
    result.size = record.size < 0 ? -record.size : record.size;
    const bool append = mode == FileMode::Append;
    // Replaces whatever was kept under the same number. With 300 bytes in the file, an append
    // starts at position 300 and any other mode at 0.
    handles_[result.handle] = HandleState{append ? result.size : 0, result.size, append};
    return result;
}

FileIoResult RemoteFileClient::ReadPart(int handle, void* buffer, int count) {
    PendingRequest record;
    NewPendingRequest(record);
    // OnReply copies straight into the caller's memory during the wait, so the buffer must stay
    // valid until this returns, and capacity limits what a reply can write there.
    record.buffer = buffer;
    record.capacity = count;
    String message = orvnet::Begin(OrvnetOp::Read);
    ByteWriter out(message);
    out.I32(record.id);
    out.I32(handle);
    out.I32(count);
    orvnet::Send(kToMaster, message);
    Log(LogCategory::OrvNet, 2, "sent read request: handle %d, size %d", handle, count);
    WaitReply("READ", "", record);
    return {record.result, record.error};
}

FileIoResult RemoteFileClient::Read(int handle, void* buffer, int count) {
    if (count < 0) return {0, FileErrorKind::Failed};
    FileIoResult total;
    auto* at = static_cast<uint8_t*>(buffer);
    // The body runs at least once, so a read of 0 bytes still asks the master and brings back its
    // error. A count of 2 * kMaxTransfer + 10 takes three requests, the last for 10 bytes.
    do {
        int part = std::min(count - total.count, orvnet::kMaxTransfer);
        FileIoResult got = ReadPart(handle, at + total.count, part);
        total.count += got.count;
        total.error = got.error;
        // A part that comes back short ends the read; the bytes of earlier parts stay counted,
        // together with the last error.
        if (got.error != FileErrorKind::None || got.count < part) break;
    } while (total.count < count);
    // Looked up only after the waits: other processes may open or close files meanwhile, which can
    // invalidate an iterator taken earlier.
    if (auto state = handles_.find(handle); state != handles_.end()) state->second.position += total.count;
    return total;
}

FileIoResult RemoteFileClient::Write(int handle, const void* bytes, int count) {
    if (count < 0) return {0, FileErrorKind::Failed};
    const auto* at = static_cast<const uint8_t*>(bytes);
    int sent = 0;
    // A count of 0 still sends one empty write. The parts go out one after another without
    // waiting, and the master writes each at its own current position.
    do {
        int part = std::min(count - sent, orvnet::kMaxTransfer);
        String message = orvnet::Begin(OrvnetOp::Write);
        ByteWriter out(message);
        out.I32(handle);
        out.I32(part);
        message.AppendBytes(at + sent, part);
        orvnet::Send(kToMaster, message);
        sent += part;
    } while (sent < count);
    if (auto state = handles_.find(handle); state != handles_.end()) {
        // Appended data lands at the end wherever a seek went. With size 300 and position 100,
        // writing 20 bytes gives position and size 320; without append the position becomes 120
        // and the size stays 300.
        if (state->second.append) state->second.position = state->second.size;
        state->second.position += count;
        state->second.size = std::max(state->second.size, state->second.position);
    }
    return {count, FileErrorKind::None};
}

bool RemoteFileClient::Flush(int handle) {
    SendHandleRequest(OrvnetOp::Flush, handle);
    return true;
}

bool RemoteFileClient::Commit(int handle) {
    SendHandleRequest(OrvnetOp::Commit, handle);
    return true;
}

bool RemoteFileClient::Truncate(int handle, int64_t length) {
    if (length < 0 || !FitsWire(length)) return false;
    String message = orvnet::Begin(OrvnetOp::Truncate);
    ByteWriter out(message);
    out.I32(handle);
    out.I32(static_cast<int32_t>(length));
    orvnet::Send(kToMaster, message);
    // Only the size changes; the position stays, even when it now lies past the end.
    if (auto state = handles_.find(handle); state != handles_.end()) state->second.size = length;
    return true;
}

int64_t RemoteFileClient::Seek(int handle, int64_t offset, int whence) {
    auto state = handles_.find(handle);
    if (!FitsWire(offset) || whence < 0 || whence > 2) return -1;
    // With size 300, whence 2 and offset -20 the target is 280; whence 1 counts from the position
    // instead. For a handle without a state the offset itself is taken as the target.
    int64_t target = offset;
    if (state != handles_.end()) {
        if (whence == 1) target = state->second.position + offset;
        if (whence == 2) target = state->second.size + offset;
    }
    // Refused before anything is sent, so that the master's position and the local one do not
    // part.
    if (target < 0) return -1;
    String message = orvnet::Begin(OrvnetOp::Seek);
    ByteWriter out(message);
    out.I32(handle);
    // The master gets the original offset and whence, not the computed target, and works out the
    // place from its own file.
    out.I32(static_cast<int32_t>(offset));
    out.I32(whence);
    orvnet::Send(kToMaster, message);
    if (state != handles_.end()) state->second.position = target;
    return target;
}

bool RemoteFileClient::Close(int handle) {
    SendHandleRequest(OrvnetOp::Close, handle);
    handles_.erase(handle);
    return true;
}

bool RemoteFileClient::Delete(const char* path) { return SendPathRequest(OrvnetOp::Unlink, path, "unlink"); }

bool RemoteFileClient::MakeDirectory(const char* path) {
    return SendPathRequest(OrvnetOp::MakeDirectory, path, "mkdir");
}

bool RemoteFileClient::RemoveDirectory(const char* path) {
    return SendPathRequest(OrvnetOp::RemoveDirectory, path, "rmdir");
}

bool RemoteFileClient::Rename(const char* from, const char* to) {
    size_t from_length = std::strlen(from), to_length = std::strlen(to);
    // A cut path would rename another file.
    if (from_length >= static_cast<size_t>(orvnet::kRenameOldField) ||
        to_length >= static_cast<size_t>(orvnet::kRenameNewField)) {
        Log(LogCategory::OrvNet, 1, "rename request not sent: path too long");
        return false;
    }
    String message = orvnet::Begin(OrvnetOp::Rename, false);
    // Both fields are sent at full width, so the new name has a fixed offset. The zeros behind
    // each name serve as its NUL, which the >= tests above leave room for.
    char fields[orvnet::kRenameOldField + orvnet::kRenameNewField] = {};
    std::memcpy(fields, from, from_length);
    std::memcpy(fields + orvnet::kRenameOldField, to, to_length);
    message.AppendBytes(fields, sizeof fields);
    orvnet::Send(kToMaster, message);
    return true;
}

std::vector<String> RemoteFileClient::List(const char* pattern, int kind) {
    std::vector<String> names;
    size_t length = std::strlen(pattern);
    if (length > static_cast<size_t>(orvnet::kMaxPattern)) return names;
    PendingRequest record;
    NewPendingRequest(record);
    // OnReply appends to this local vector during the wait; it is complete when WaitReply returns.
    record.names = &names;
    String message = orvnet::Begin(OrvnetOp::List);
    ByteWriter(message).I32(record.id);
    message.AppendBytes(pattern, static_cast<int>(length + 1));
    // The kind has no fixed offset: the master finds it right behind the pattern's NUL.
    message.AppendChar(static_cast<char>(kind));
    orvnet::Send(kToMaster, message);
    WaitReply("MAKEDIRLIST", pattern, record);
    return names;
}

void RemoteFileClient::OnReply(std::span<const uint8_t> payload) {
    ByteReader in(payload.data(), payload.size());
    in.Skip(4);
    const auto op = static_cast<OrvnetOp>(payload.size() > 1 ? payload[1] : 0);
    const int id = in.I32();
    if (in.Failed()) return;
    PendingRequest* record = FindPendingRequest(id);
    if (!record) {
        Log(LogCategory::OrvNet, 2, "received message with unknown id %d", id);
        return;
    }
    switch (op) {
        case OrvnetOp::OpenReply: {
            int handle = in.I32();
            int error = in.I32();
            int size = in.I32();
            // The fields are read before the record is touched, so a reply cut short leaves the
            // request unchanged and still waiting.
            if (in.Failed()) return;
            record->result = handle;
            record->error = static_cast<FileErrorKind>(error);
            record->size = size;
            Log(LogCategory::OrvNet, 2, "received open reply: handle %d, size %d", handle, size);
            break;
        }
        case OrvnetOp::ReadReply: {
            Log(LogCategory::OrvNet, 2, "received read reply");
            int count = in.I32();
            int error = in.I32();
            if (in.Failed()) return;
            record->error = static_cast<FileErrorKind>(error);
            Log(LogCategory::OrvNet, 2, "read reply has error %d", error);
            // Never more than the caller asked for, nor more than the reply holds.
            int copied = std::clamp(count, 0, record->capacity);
            // With room for 100 bytes, a stated count of 80 and 60 bytes left in the payload, 80
            // is cut to 60.
            copied = std::min(copied, static_cast<int>(in.Remaining()));
            if (copied > 0 && record->buffer)
                std::memcpy(record->buffer, payload.data() + in.Position(), copied);
            // A request without a buffer, such as an open, gets 0, as nothing was copied.
            record->result = record->buffer ? copied : 0;
            Log(LogCategory::OrvNet, 2, "read reply has size %d", copied);
            break;
        }
        case OrvnetOp::ListReply: {
            uint32_t count = in.U32();
            if (in.Failed()) return;
            size_t offset = in.Position();
            for (uint32_t i = 0; i < count && record->names; ++i) {
                std::optional<std::string_view> name = orvnet::TextAt(payload, offset);
                // Ends the list when the payload runs out before count names; those already taken
                // are kept. Thus a large count costs no more rounds than the payload has bytes.
                if (!name) break;
                record->names->push_back(String(*name));
                offset += name->size() + 1;
            }
            break;
        }
        default:
            // Returns without setting done, so an unknown operation does not release the waiting
            // call.
            return;
    }
    // Set last, once the results are in place, because WaitReply takes it as leave to go on.
    record->done = true;
}

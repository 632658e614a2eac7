/*
 * Keeps a table of the files open on this machine and routes each operation on a handle either to
 * the master or to a table entry. Opening decides the entry's kind: plain, a slice of a group
 * file, or a gzip stream being read or written. Later calls branch on that kind. Plain files rely
 * on the descriptor's own position, while the others keep positions in the entry. A gzip writer
 * must have its member finished before the descriptor closes, which the closing call sees to.
 */
#include "foundation/files/file_handle.h"

#include <fcntl.h>

#include <strings.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

#include "foundation/codecs/gzip_stream.h"
#include "foundation/core/byte_reader.h"
#include "foundation/files/file_system.h"
#include "foundation/files/path.h"
#include "foundation/files/remote_files.h"
#include "foundation/log/log.h"

namespace {

// Group files: a magic whose upper 24 bits are fixed and whose low byte keys the directory.
constexpr uint32_t kGroupMagic = 0x3AC2CA;
// An entry is two 32-bit numbers, offset and size, followed by the name: 4 + 4 + 56 = 64 bytes.
constexpr int kGroupEntrySize = 64;
constexpr int kGroupNameSize = 56;
constexpr size_t kGzipInputChunk = 16384;
constexpr int kGzipWriteLevel = 9;

// Member and GzipRead can only be read, GzipWrite only written; a Plain file allows what its open
// mode allows.
enum class FileKind { Plain, Member, GzipRead, GzipWrite };

// One file open on this terminal. Members and gzip input are read from the region
// [base, base + length) of the descriptor; offset is the position inside it.
struct LocalFile {
    // Nothing closes the descriptor when a LocalFile is destroyed, so a failing open has to close
    // it by hand before returning.
    int fd = -1;
    FileKind kind = FileKind::Plain;
    int terminal = kThisTerminal;
    String path;
    int64_t base = 0;
    // -1 means no limit: reads then go on to the end of the descriptor.
    int64_t length = -1;
    int64_t offset = 0;
    std::unique_ptr<GzipInflater> inflater;
    std::unique_ptr<unsigned char[]> input;
    // The bytes from input_used up to input_size are read from the file but not yet decoded.
    size_t input_used = 0, input_size = 0;
    // Counts uncompressed bytes given out, unlike offset, which counts compressed bytes taken from
    // the file.
    int64_t output_position = 0;
    std::unique_ptr<GzipDeflater> deflater;
    // Whether a flush closes a duplicate (see FlushFileHandle); asked of the system at the first flush.
    std::optional<bool> hands_over_at_close;
};

std::unordered_map<int, std::unique_ptr<LocalFile>>& OpenFiles() {
    static std::unordered_map<int, std::unique_ptr<LocalFile>> files;
    return files;
}

RemoteFiles* remote_files = nullptr;

FileSystem& Os() { return CurrentFileSystem(); }

// Clears the local bit to get the descriptor that keys the table. The pointer stays valid until
// the file is closed, since each LocalFile has its own allocation and does not move when the table
// grows.
LocalFile* FindLocal(int handle) {
    auto found = OpenFiles().find(handle & ~kLocalHandleBit);
    return found == OpenFiles().end() ? nullptr : found->second.get();
}

// On a client, -1 is not local either and so goes to the master.
bool RunsRemotely(int handle) { return remote_files && !IsLocalHandle(handle); }

bool WriteAll(int fd, const void* bytes, size_t size) {
    auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        ssize_t written = Os().Write(fd, at, size);
        // A write may take only part of the bytes, and the loop sends the rest. Zero counts as
        // failure, as otherwise the loop might never end.
        if (written <= 0) return false;
        at += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Reads from the file's region; -1 on a system error.
ssize_t ReadRegion(LocalFile& file, void* buffer, size_t count) {
    // Stops at the region's end: with length 100 and offset 90, a request for 16384 bytes becomes
    // 10, and the next one gets 0, which reads as end of file.
    if (file.length >= 0) count = static_cast<size_t>(std::min<int64_t>(count, file.length - file.offset));
    if (count == 0) return 0;
    ssize_t got = Os().Read(file.fd, buffer, count);
    if (got > 0) file.offset += got;
    return got;
}

// offset is relative to the region. It is stored only once the system has moved, so the two stay
// in step.
bool SeekRegion(LocalFile& file, int64_t offset) {
    if (Os().Seek(file.fd, file.base + offset, SEEK_SET) < 0) return false;
    file.offset = offset;
    return true;
}

// Decodes the next gzip bytes of the file; -1 when the data is damaged, cut short or unreadable.
int ReadGzip(LocalFile& file, void* buffer, int count) {
    auto* out = static_cast<unsigned char*>(buffer);
    int produced = 0;
    while (produced < count && !file.inflater->IsFinished()) {
        auto step =
            file.inflater->Inflate(file.input.get() + file.input_used, file.input_size - file.input_used,
                                   out + produced, static_cast<size_t>(count - produced));
        file.input_used += step.consumed;
        produced += static_cast<int>(step.produced);
        // Bytes decoded before the damage are still delivered; the error itself is returned only
        // when there are none.
        if (file.inflater->IsDamaged()) return produced > 0 ? produced : -1;
        // Any progress is worth another round before more input is loaded, because the inflater
        // may still hold output. The buffer is refilled only when it is used up.
        if (step.consumed > 0 || step.produced > 0) continue;
        if (file.input_used < file.input_size) return -1;  // zlib made no progress on the input
        ssize_t got = ReadRegion(file, file.input.get(), kGzipInputChunk);
        if (got < 0) return -1;
        if (got == 0) {
            // The file ended inside a member. If this call has already produced bytes they are
            // returned first, and the next call, finding nothing more, returns -1.
            if (!file.inflater->IsComplete() && produced == 0) return -1;
            break;
        }
        file.input_used = 0;
        file.input_size = static_cast<size_t>(got);
    }
    file.output_position += produced;
    return produced;
}

// Decoding can only restart from the beginning, so the inflater, the buffered input and both
// positions are reset together. Leftover input would otherwise be decoded as if it were the file's
// start.
bool RewindGzip(LocalFile& file) {
    if (!SeekRegion(file, 0)) return false;
    file.inflater->Reset();
    file.input_used = file.input_size = 0;
    file.output_position = 0;
    return true;
}

// Makes the file a gzip reader and returns the uncompressed size of all its members, or -1 when the
// data is damaged or cut short.
int64_t StartGzipRead(LocalFile& file) {
    file.kind = FileKind::GzipRead;
    file.inflater = std::make_unique<GzipInflater>();
    file.input = std::make_unique<unsigned char[]>(kGzipInputChunk);
    auto scratch = std::make_unique<unsigned char[]>(kGzipInputChunk);
    int got;
    // Decodes the whole file once and throws the output away, which yields the size and finds
    // damage at open instead of halfway through a read. Opening therefore takes time in proportion
    // to the data.
    while ((got = ReadGzip(file, scratch.get(), kGzipInputChunk)) > 0) {
    }
    if (got < 0 || !file.inflater->IsComplete()) return -1;
    // Taken before the rewind, which sets output_position back to 0.
    int64_t size = file.output_position;
    return RewindGzip(file) ? size : -1;
}

FileOpenResult Failure(FileErrorKind kind, const char* text) {
    FileOpenResult result;
    result.error = kind;
    result.error_text = text;
    return result;
}

int OpenFlags(FileMode mode) {
    switch (mode) {
        case FileMode::Read:
            return O_RDONLY;
        case FileMode::Write:
            return O_WRONLY | O_CREAT | O_TRUNC;
        case FileMode::Append:
            return O_WRONLY | O_CREAT | O_APPEND;
        case FileMode::ReadWrite:
            break;
    }
    return O_RDWR | O_CREAT;
}

// Positions the file at the named member of a group file; false when there is no such member.
bool FindGroupMember(LocalFile& file, int64_t file_size, const String& member) {
    unsigned char head[8];
    if (file_size < 8 || Os().Read(file.fd, head, sizeof head) != sizeof head) return false;
    ByteReader header(head, sizeof head);
    uint32_t magic = header.U32();
    uint32_t count = header.U32();
    if ((magic >> 8) != kGroupMagic) return false;
    // The directory must fit behind the 8-byte head: 3 entries need 192 bytes, so a file under 200
    // bytes is refused. The 64-bit product cannot overflow for any 32-bit count.
    if (int64_t{count} * kGroupEntrySize > file_size - 8) return false;
    auto key = static_cast<unsigned char>(magic);
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char entry[kGroupEntrySize];
        if (Os().Read(file.fd, entry, sizeof entry) != sizeof entry) return false;
        // Every byte of the entry is XORed with the magic's low byte, so this has to come before
        // any field is read.
        for (auto& byte : entry) byte ^= key;
        ByteReader fields(entry, sizeof entry);
        int64_t offset = fields.U32();
        int64_t size = fields.U32();
        const char* name = reinterpret_cast<const char*>(entry + 8);
        // A name that fills all 56 bytes has no terminating zero, hence the bounded length. Equal
        // lengths are required first, so a mere prefix does not match; case is ignored.
        size_t length = strnlen(name, kGroupNameSize);
        if (length != static_cast<size_t>(member.Length()) || strncasecmp(name, member.CStr(), length) != 0)
            continue;
        // A member reaching past the end of the file is refused even though its name matched.
        if (offset + size > file_size) return false;
        file.kind = FileKind::Member;
        file.base = offset;
        file.length = size;
        return SeekRegion(file, 0);
    }
    return false;
}

// The table is keyed by the bare descriptor, and the handle adds the local bit: descriptor 5
// becomes 0x40000005.
FileOpenResult Register(std::unique_ptr<LocalFile> file, FileOpenResult result) {
    result.handle = file->fd | kLocalHandleBit;
    result.error = FileErrorKind::None;
    OpenFiles()[file->fd] = std::move(file);
    return result;
}

}  // namespace

// The sign test is needed because -1 has every bit set, the local one included.
bool IsLocalHandle(int handle) { return handle >= 0 && (handle & kLocalHandleBit) != 0; }

bool IsRemovedHandle(int handle) {
    if (RunsRemotely(handle)) return false;
    const LocalFile* file = FindLocal(handle);
    struct stat open {};
    return file && fstat(file->fd, &open) == 0 && open.st_nlink == 0;
}

OpenFileState OpenFileStateAt(int handle, const char* path) {
    if (RunsRemotely(handle)) return OpenFileState::Elsewhere;
    const LocalFile* file = FindLocal(handle);
    if (!file || file->kind != FileKind::Plain) return OpenFileState::Elsewhere;
    struct stat open {};
    if (fstat(file->fd, &open) != 0) return OpenFileState::Elsewhere;
    // Asked before the path is looked up, since a removed file's name may already belong to a new
    // file.
    if (open.st_nlink == 0) return OpenFileState::Removed;
    struct stat named {};
    if (stat(PathToUnix(path).CStr(), &named) != 0) return OpenFileState::Elsewhere;
    // Device and inode together identify a file; an inode number alone can occur on two file
    // systems.
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino ? OpenFileState::AtPath
                                                                      : OpenFileState::Elsewhere;
}

void EnableFileSharingClient(RemoteFiles& remote) {
    remote_files = &remote;
    Log(LogCategory::File, 1, "Orvanto NET (OrvNET) Started");
}

bool IsFileSharingClient() { return remote_files != nullptr; }

RemoteFiles* FileSharingRemote() { return remote_files; }

FileOpenResult OpenLocalFile(const char* path, FileMode mode, int share, int terminal) {
    String system_path = PathToUnix(path);
    String member;
    // The path splits at the '@': "a.grp@logo" opens "a.grp" and looks for the member "logo".
    int at = system_path.Find("@");
    if (at >= 0) {
        if (mode != FileMode::Read)
            return Failure(FileErrorKind::Failed, "Group files can only be accessed in read-only mode");
        member = String(system_path.View().substr(at + 1));
        system_path = String(system_path.View().substr(0, at));
    }

    auto file = std::make_unique<LocalFile>();
    file->terminal = terminal;
    file->path = path;
    file->fd = Os().Open(system_path.CStr(), OpenFlags(mode), 0666);
    if (file->fd < 0) {
        // errno is saved first because logging may change it.
        int error = errno;
        Log(LogCategory::File, 4, "error opening file %s, errno %d", system_path.CStr(), error);
        if (error == EACCES) return Failure(FileErrorKind::AccessRefused, "file sharing error");
        return Failure(FileErrorKind::Failed, strerror(error));
    }

    FileOpenResult result;
    if (mode != FileMode::Write) result.size = std::max<int64_t>(Os().Size(file->fd), 0);
    if (at >= 0) {
        if (!FindGroupMember(*file, result.size, member)) {
            Os().Close(file->fd);
            return Failure(FileErrorKind::Failed, "File not found (inside group file)");
        }
        result.size = file->length;
    }
    // A member can itself be gzip data: the steps below keep its base and length, so decoding
    // stays inside it.
    if (!(share & kShareCompressed)) return Register(std::move(file), result);

    if (mode == FileMode::Read) {
        unsigned char magic[2] = {};
        bool gzip = ReadRegion(*file, magic, 2) == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
        // The test used up two bytes, so the position goes back whether or not they matched. Data
        // without the gzip mark is then served as it is.
        SeekRegion(*file, 0);
        if (!gzip) return Register(std::move(file), result);
        int64_t size = StartGzipRead(*file);
        if (size < 0) {
            Log(LogCategory::File, 1, "damaged compressed file %s", system_path.CStr());
            Os().Close(file->fd);
            return Failure(FileErrorKind::Failed, "Damaged compressed file");
        }
        result.size = size;
    } else if (mode == FileMode::Write) {
        int fd = file->fd;
        file->kind = FileKind::GzipWrite;
        // The callback holds the descriptor by value, so it works as long as that stays open,
        // wherever the entry is moved.
        file->deflater = std::make_unique<GzipDeflater>(
            kGzipWriteLevel, [fd](const void* bytes, size_t size) { return WriteAll(fd, bytes, size); });
    }
    // Read-write and append streams stay plain but are reported as compressed all the same.
    result.compressed = true;
    return Register(std::move(file), result);
}

FileOpenResult OpenFileHandle(const char* path, FileMode mode, int share) {
    if (!remote_files) return OpenLocalFile(path, mode, share, kThisTerminal);
    // Any local failure, not just a missing file, passes the open on to the master.
    if (share & kShareLocalFirst) {
        FileOpenResult local = OpenLocalFile(path, mode, share, kThisTerminal);
        if (local.IsOpen()) return local;
    }
    return remote_files->Open(path, mode, share);
}

FileIoResult ReadFileHandle(int handle, void* buffer, int count) {
    if (RunsRemotely(handle)) return remote_files->Read(handle, buffer, count);
    LocalFile* file = FindLocal(handle);
    if (!file || count < 0) return {0, FileErrorKind::Failed};
    ssize_t got = -1;
    switch (file->kind) {
        case FileKind::GzipRead:
            got = ReadGzip(*file, buffer, count);
            break;
        case FileKind::Member:
            got = ReadRegion(*file, buffer, static_cast<size_t>(count));
            break;
        case FileKind::GzipWrite:
            got = -1;
            break;
        case FileKind::Plain:
            got = Os().Read(file->fd, buffer, static_cast<size_t>(count));
            break;
    }
    if (got < 0) return {0, FileErrorKind::Failed};
    return {static_cast<int>(got), FileErrorKind::None};
}

// All or nothing in its answer: a failure reports 0 bytes, although some may already have reached
// the file.
FileIoResult WriteFileHandle(int handle, const void* bytes, int count) {
    if (RunsRemotely(handle)) return remote_files->Write(handle, bytes, count);
    LocalFile* file = FindLocal(handle);
    if (!file || count < 0) return {0, FileErrorKind::Failed};
    bool written = false;
    if (file->kind == FileKind::GzipWrite)
        written = file->deflater->Write(bytes, static_cast<size_t>(count));
    else if (file->kind == FileKind::Plain)
        written = WriteAll(file->fd, bytes, static_cast<size_t>(count));
    if (!written) return {0, FileErrorKind::Failed};
    return {count, FileErrorKind::None};
}

bool FlushFileHandle(int handle) {
    if (RunsRemotely(handle)) return remote_files->Flush(handle);
    LocalFile* file = FindLocal(handle);
    if (!file) return false;
    bool ok = file->kind != FileKind::GzipWrite || file->deflater->FinishMember();
    // Closing a duplicate makes network file systems hand the data over and report their errors; on
    // a local disk it would do nothing but cost two system calls at every flush.
    if (!file->hands_over_at_close) file->hands_over_at_close = Os().HandsOverAtClose(file->fd);
    if (!*file->hands_over_at_close) return ok;
    int duplicate = Os().Duplicate(file->fd);
    if (duplicate >= 0 && Os().Close(duplicate) != 0) ok = false;
    return ok;
}

bool CommitFileHandle(int handle) {
    if (RunsRemotely(handle)) return remote_files->Commit(handle);
    LocalFile* file = FindLocal(handle);
    if (!file) return false;
    bool ok = file->kind != FileKind::GzipWrite || file->deflater->FinishMember();
    // The sync runs even when finishing the member failed, so what was written still gets to the
    // disk; the result is false all the same.
    return Os().SyncData(file->fd) == 0 && ok;
}

void StartFileHandleWriteback(int handle) {
    if (RunsRemotely(handle)) return;
    LocalFile* file = FindLocal(handle);
    if (file && file->kind == FileKind::Plain) (void)Os().StartWriteback(file->fd);
}

bool TruncateFileHandle(int handle, int64_t length) {
    if (RunsRemotely(handle)) return remote_files->Truncate(handle, length);
    LocalFile* file = FindLocal(handle);
    if (!file || file->kind != FileKind::Plain) return false;
    return Os().Truncate(file->fd, length) == 0;
}

int64_t SeekFileHandle(int handle, int64_t offset, int whence) {
    if (RunsRemotely(handle)) return remote_files->Seek(handle, offset, whence);
    LocalFile* file = FindLocal(handle);
    if (!file) return -1;
    switch (file->kind) {
        case FileKind::Plain:
            return Os().Seek(file->fd, offset, whence);
        case FileKind::GzipWrite:
            return -1;
        case FileKind::Member: {
            int64_t target = whence == SEEK_SET   ? offset
                             : whence == SEEK_CUR ? file->offset + offset
                                                  : file->length + offset;
            // The end itself is a valid target: in a member of 100 bytes, 100 is accepted and 101
            // refused.
            if (target < 0 || target > file->length || !SeekRegion(*file, target)) return -1;
            return target;
        }
        case FileKind::GzipRead: {
            // Seeking from the end is not offered for gzip input, and a seek from the current
            // place counts uncompressed bytes.
            if (whence == SEEK_END) return -1;
            int64_t target = whence == SEEK_SET ? offset : file->output_position + offset;
            if (target < 0) return -1;
            // Backwards means from the start of the data again.
            if (target < file->output_position && !RewindGzip(*file)) return -1;
            unsigned char skipped[4096];
            // Moves forward by decoding and discarding: from 10000 to 15000 takes 4096 and then
            // 904 bytes if each read is filled. Going from 10000 back to 4000 rewinds and decodes
            // 4000. A target past the end gives -1.
            while (file->output_position < target) {
                int want =
                    static_cast<int>(std::min<int64_t>(sizeof skipped, target - file->output_position));
                if (ReadGzip(*file, skipped, want) <= 0) return -1;
            }
            return file->output_position;
        }
    }
    return -1;
}

bool CloseFileHandle(int handle) {
    if (RunsRemotely(handle)) return remote_files->Close(handle);
    auto found = OpenFiles().find(handle & ~kLocalHandleBit);
    if (handle < 0 || found == OpenFiles().end()) return false;
    // The entry leaves the table before the descriptor is closed, because the system may give the
    // same number to the next open. The local pointer keeps the deflater alive to write its last
    // bytes.
    std::unique_ptr<LocalFile> file = std::move(found->second);
    OpenFiles().erase(found);
    bool ok = file->kind != FileKind::GzipWrite || file->deflater->FinishMember();
    return Os().Close(file->fd) == 0 && ok;
}

void CloseTerminalStreams(int terminal) {
    // Handles are gathered first, since closing erases from the table being walked.
    std::vector<int> handles;
    for (auto& [fd, file] : OpenFiles())
        if (file->terminal == terminal &&
            (file->kind == FileKind::GzipRead || file->kind == FileKind::GzipWrite))
            handles.push_back(fd | kLocalHandleBit);
    for (int handle : handles) CloseFileHandle(handle);
}

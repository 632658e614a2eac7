/*
 * Buffers file reads and writes in one block of memory and keeps a logical position apart from
 * that of the underlying handle. The buffer holds either read-ahead (read_cursor_ not negative) or
 * waiting output (write_fill_ not negative), never both, and a change of direction first settles
 * the other side through WritePending or DropReadAhead. RawRead and RawWrite move blocks through
 * the handle, retry under kShareAsk and set failed_, which stays set until the next Open. The
 * configuration calls keep the current text in line_ and its number in line_number_ for their
 * complaints.
 */
#include "foundation/files/file_stream.h"

#include <strings.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/files/file_handle.h"
#include "foundation/files/file_prompts.h"
#include "foundation/files/file_settings.h"
#include "foundation/files/file_system.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"

namespace {

constexpr int kBufferSize = 32768;
constexpr int kLowMemoryBufferSize = 8192;
// Retrying a refused open: the first wait, the wait after the user was told, the longest wait
// reached by doubling, and how long to retry before telling the user.
constexpr int kFirstRetryDelay = 200;
constexpr int kRetryDelayAfterPrompt = 300;
// A delay up to this value is doubled once more: the waits run 200, 400, 800, 1600 and then stay
// at 3200. After a prompt they run 300, 600, 1200 and stay at 2400.
constexpr int kLastDoubledDelay = 1999;
// Measured by the clock, so time spent in the open calls counts too. By the waits alone, the tenth
// refusal passes the limit, 22200 ms after the start.
constexpr int64_t kRetryPromptAfter = 20000;
// A read or write that fails with kShareAsk is tried this many times, each failure queued.
constexpr int kRawAttempts = 3;

// The reason follows a '|'; when it is empty the separator is left out as well.
String OpenErrorText(const String& path, const String& reason) {
    String text = String::Format(Translate("Opening file: %s"), path.CStr());
    if (!reason.IsEmpty()) text.AppendChar('|').Append(reason);
    return text;
}

}  // namespace

bool IsBlankChar(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\0'; }

// Lower case is tested first because its codes lie above the upper-case ones. Eight digits fill a
// 32-bit result, and with more the leading ones are shifted out. The text "1f" gives 1 * 16 + 15 =
// 31.
unsigned HexValue(const char* text, int count) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i) {
        char c = text[i];
        unsigned digit = c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0';
        value = value * 16 + (digit & 15);
    }
    return value;
}

// The result of this Close is lost, so a writer that must know whether its data arrived has to
// call Close itself first.
FileStream::~FileStream() {
    if (IsOpen()) Close();
}

bool FileStream::Open(const char* path, FileMode mode, int share) {
    // Bytes still waiting for the earlier file must go out before the handle and buffer state are
    // reset below.
    if (IsOpen()) Close();
    mode_ = mode;
    share_ = share;
    handle_ = -1;
    line_number_ = 0;
    line_.Clear();
    read_cursor_ = -1;
    write_fill_ = -1;
    valid_bytes_ = 0;
    failed_ = false;
    path_ = path;
    int size = LowMemoryBuffers() ? kLowMemoryBufferSize : kBufferSize;
    // Only the bytes read or written are ever looked at, so the buffer is not cleared.
    if (!buffer_ || buffer_size_ != size) buffer_ = std::make_unique_for_overwrite<char[]>(size);
    buffer_size_ = size;
    Log(LogCategory::File, 1, "Open %s mode %d share %d", path, static_cast<int>(mode), share);

    // This is only what the caller asked for; a successful open replaces it with what the handle
    // turned out to be.
    compressed_ = (share & kShareCompressed) != 0;
    read_only_ = FilesReadOnly();
    // Opening in Write mode would truncate the file, so it is refused before the file is touched.
    // The other modes do open, and RawWrite then drops their output.
    if (read_only_ && mode == FileMode::Write) return false;

    FileOpenResult result;
    if (!OpenOnce(result)) {
        Log(LogCategory::File, 1, "Error open %s %d", path, static_cast<int>(result.error));
        if ((share & kShareAsk) && ShowFileError(ErrorType::File, OpenErrorText(path_, result.error_text)))
            EndProgramForFiles();
        return false;
    }
    handle_ = result.handle;
    size_ = result.size;
    compressed_ = result.compressed;
    // Append starts at the end of the existing content: with 500 bytes in the file, writing 20
    // more moves both position and size to 520.
    position_ = mode == FileMode::Append ? size_ : 0;
    progress_ = nullptr;
    bytes_read_ = 0;
    // No percentage equals -1, so the first progress report is shown even when it is 0.
    last_percent_ = -1;
    return true;
}

// Makes a single attempt without kShareRetry. With it a refused open is repeated: under kShareAsk
// for as long as access is refused, with a prompt whenever the limit passes, otherwise until the
// limit passes once. The result is that of the last attempt, so Open can show its reason.
bool FileStream::OpenOnce(FileOpenResult& result) {
    if (!(share_ & kShareRetry)) {
        result = OpenFileHandle(path_.CStr(), mode_, share_);
        return result.IsOpen();
    }
    FileSystem& system = CurrentFileSystem();
    int64_t started = system.NowMillis();
    int delay = kFirstRetryDelay;
    for (;;) {
        result = OpenFileHandle(path_.CStr(), mode_, share_);
        if (result.IsOpen()) return true;
        bool refused = result.error == FileErrorKind::AccessRefused;
        if (refused) {
            system.Wait(delay);
            Log(LogCategory::File, 2, "share error %s waiting %d ms before retry", path_.CStr(), delay);
            if (delay <= kLastDoubledDelay) delay *= 2;
        }
        if (system.NowMillis() - started > kRetryPromptAfter) {
            if (!(share_ & kShareAsk)) return false;
            // The user is told and the retrying goes on; the answer matters only for a final failure.
            (void)ShowFileError(ErrorType::File, OpenErrorText(path_, result.error_text));
            delay = kRetryDelayAfterPrompt;
            started = system.NowMillis();
        }
        // Waiting helps only against a refusal; another kind of failure, such as a missing file,
        // ends the loop at once.
        if (!refused) return false;
    }
}

// Updates the display only when the whole percentage changes: 5000 of 20000 bytes gives 25. A size
// of zero counts as 100 percent, which also keeps the division from failing.
void FileStream::ShowProgress(int count) {
    if (!progress_) return;
    bytes_read_ += count;
    int percent = size_ <= 0 ? 100 : static_cast<int>(bytes_read_ * 100 / size_);
    if (percent != last_percent_) {
        progress_->SetPercent(percent);
        last_percent_ = percent;
    }
}

// A short count without an error is a normal result. Without kShareAsk the first error is final;
// with it the first two are queued and retried and the third is final. A final error returns 0
// just as the end of the file does, so callers tell them apart by HasFailed.
int FileStream::RawRead(void* buffer, int count) {
    if (count == 0) return 0;
    for (int attempt = 1;; ++attempt) {
        FileIoResult result = ReadFileHandle(handle_, buffer, count);
        if (result.error == FileErrorKind::None) {
            if (result.count == count)
                Log(LogCategory::File, 3, "read %s %d", path_.CStr(), count);
            else
                Log(LogCategory::File, 3, "read %s req %d read %d", path_.CStr(), count, result.count);
            return result.count;
        }
        if (!(share_ & kShareAsk) || attempt == kRawAttempts) break;
        QueueError(ErrorType::Stream, Translate(RawErrorText(static_cast<int>(result.error))));
    }
    failed_ = true;
    return 0;
}

bool FileStream::RawWrite(const void* bytes, int count) {
    // Output dropped in read-only mode counts as written, so callers carry on and the logical
    // position and size still move.
    if (count == 0 || read_only_) return true;
    Log(LogCategory::File, 3, "write %s %d", path_.CStr(), count);
    for (int attempt = 1;; ++attempt) {
        FileIoResult result = WriteFileHandle(handle_, bytes, count);
        if (result.error == FileErrorKind::None && result.count == count) return true;
        if (!(share_ & kShareAsk) || attempt == kRawAttempts) break;
        // A short write may come without an error kind, so it is reported as Failed.
        int kind = result.error == FileErrorKind::None ? static_cast<int>(FileErrorKind::Failed)
                                                       : static_cast<int>(result.error);
        QueueError(ErrorType::Stream, Translate(RawErrorText(kind)));
    }
    failed_ = true;
    return false;
}

// Serves the request from the buffer and refills it as needed. With a 32768-byte buffer that is
// empty, a request for 70000 bytes reads 65536 directly and takes the last 4464 from a fresh fill.
int FileStream::Read(void* buffer, int count) {
    if (!IsOpen()) return -1;
    count = static_cast<int>(std::min<int64_t>(count, size_ - position_));
    if (count <= 0) return 0;
    ShowProgress(count);
    // Pending output must reach the file before reading starts, both because the fill below reuses
    // the buffer and because the read may cover those bytes.
    if (read_cursor_ < 0 && !WritePending()) return 0;

    auto* out = static_cast<char*>(buffer);
    int got = 0;
    while (got < count) {
        if (read_cursor_ >= 0 && read_cursor_ < valid_bytes_) {
            int take = std::min(valid_bytes_ - read_cursor_, count - got);
            std::memcpy(out + got, buffer_.get() + read_cursor_, take);
            read_cursor_ += take;
            got += take;
            continue;
        }
        int wanted = count - got;
        if (wanted > buffer_size_) {
            // Large requests go straight into the caller's memory in whole buffers.
            int whole = wanted / buffer_size_ * buffer_size_;
            int direct = RawRead(out + got, whole);
            got += direct;
            // Nothing is left in the buffer, but 0 instead of -1 records that the stream is in its
            // reading state.
            read_cursor_ = valid_bytes_ = 0;
            if (direct < whole) break;
            continue;
        }
        int filled = RawRead(buffer_.get(), buffer_size_);
        read_cursor_ = 0;
        valid_bytes_ = std::max(filled, 0);
        if (filled <= 0) break;
    }
    position_ += got;
    return got;
}

bool FileStream::DropReadAhead() {
    if (read_cursor_ < 0) return true;
    int unread = valid_bytes_ - read_cursor_;
    read_cursor_ = -1;
    valid_bytes_ = 0;
    // The handle stands after the whole block that was read ahead. If 32768 bytes were fetched and
    // 100 consumed, it must go back to 100, or the next write would land at 32768. With nothing
    // unread the two positions already agree.
    return unread == 0 || SeekFileHandle(handle_, position_, kFromStart) >= 0;
}

// Collects output until a block is full. With 30000 of 32768 bytes filled, a write of 40000 tops
// up the buffer with 2768 and writes it, sends 32768 straight from the caller's memory and keeps
// the last 4464. A write that exactly fills the buffer stays there until a later call.
int FileStream::Write(const void* bytes, int count) {
    if (!IsOpen() || count < 0) return -1;
    if (count == 0) return 0;
    if (write_fill_ < 0) {
        if (!DropReadAhead()) {
            failed_ = true;
            return -1;
        }
        write_fill_ = 0;
    }
    auto* in = static_cast<const char*>(bytes);
    bool written = true;
    if (write_fill_ + count <= buffer_size_) {
        std::memcpy(buffer_.get() + write_fill_, in, count);
        write_fill_ += count;
    } else {
        int space = buffer_size_ - write_fill_;
        std::memcpy(buffer_.get() + write_fill_, in, space);
        written = RawWrite(buffer_.get(), buffer_size_);
        int rest = count - space;
        int whole = rest / buffer_size_ * buffer_size_;
        if (written && whole > 0) written = RawWrite(in + space, whole);
        // The tail overwrites the buffer, so it can be copied only after the full block has been
        // handed to RawWrite.
        std::memcpy(buffer_.get(), in + space + whole, rest - whole);
        write_fill_ = rest - whole;
    }
    position_ += count;
    size_ = std::max(size_, position_);
    return written ? count : -1;
}

bool FileStream::WriteLine(std::string_view text) { return Write(text) && Write("\r\n"); }

bool FileStream::WritePending() {
    if (write_fill_ < 0) return true;
    Log(LogCategory::File, 2, "flush %s", path_.CStr());
    bool ok = RawWrite(buffer_.get(), write_fill_);
    // The buffer counts as empty even after a failure, so a later Flush or Close does not write
    // the same bytes again; failed_ keeps the loss on record.
    write_fill_ = -1;
    if (!read_only_ && !FlushFileHandle(handle_)) ok = false;
    if (!ok) failed_ = true;
    return ok;
}

bool FileStream::Flush() {
    if (!IsOpen()) return true;
    bool ok = WritePending();
    // A gzip stream cannot step back, and its read-ahead stays valid as nothing was written.
    if (!(compressed_ && mode_ == FileMode::Read)) ok = DropReadAhead() && ok;
    return ok;
}

bool FileStream::Seek(int64_t offset, Whence whence) {
    if (!IsOpen()) return false;
    // Staying in place costs nothing: the read-ahead or pending output remains in the buffer.
    if ((whence == kFromStart && offset == position_) || (whence == kFromCurrent && offset == 0)) return true;
    // A relative move is turned into an absolute one, because the handle may stand beyond the
    // logical position after reading ahead.
    int64_t target = whence == kFromStart ? offset : position_ + offset;
    bool ok = WritePending();
    // The handle is about to be repositioned anyway, so the read-ahead is forgotten without the
    // extra seek of DropReadAhead.
    read_cursor_ = -1;
    valid_bytes_ = 0;
    Log(LogCategory::File, 3, "seek %s %d", path_.CStr(), static_cast<int>(offset));
    int64_t reached = whence == kFromEnd ? SeekFileHandle(handle_, offset, kFromEnd)
                                         : SeekFileHandle(handle_, target, kFromStart);
    if (reached < 0) return false;
    position_ = reached;
    return ok;
}

bool FileStream::Truncate(int64_t length) {
    if (!IsOpen() || read_only_) return true;
    // Pending bytes go out before the cut; written afterwards, they could make the file longer
    // again.
    bool ok = Flush();
    Log(LogCategory::File, 3, "truncate %s %d", path_.CStr(), static_cast<int>(length));
    if (!TruncateFileHandle(handle_, length))
        ok = false;
    else
        size_ = length;
    return ok;
}

bool FileStream::Commit() {
    if (!IsOpen() || read_only_) return true;
    bool ok = Flush();
    Log(LogCategory::File, 3, "commit %s", path_.CStr());
    if (!CommitFileHandle(handle_)) ok = false;
    if (!ok) failed_ = true;
    return ok;
}

bool FileStream::StartWriteback() {
    if (!IsOpen() || read_only_) return true;
    bool ok = Flush();
    // Starting the disk early is only a help, so its outcome does not affect the result.
    StartFileHandleWriteback(handle_);
    return ok;
}

bool FileStream::Close() {
    if (!IsOpen()) return !failed_;
    bool ok = WritePending();
    // Some file systems report lost writes only on closing, so a failure here counts unless the
    // file was open just for reading.
    if (!CloseFileHandle(handle_) && mode_ != FileMode::Read) ok = false;
    handle_ = -1;
    read_cursor_ = -1;
    valid_bytes_ = 0;
    progress_ = nullptr;
    if (!ok) failed_ = true;
    return !failed_;
}

// Copies up to the LF in one piece while the buffer has data. When it is used up, reading a single
// byte makes Read refill it and the next round is fast again, so a line split across two fills
// comes back whole.
std::optional<String> FileStream::ReadLine(int max_length) {
    if (!IsOpen() || max_length <= 0) return std::nullopt;
    String line;
    while (line.Length() < max_length) {
        if (read_cursor_ >= 0 && read_cursor_ < valid_bytes_) {
            // Take the rest of the line, or as much of it as the buffer holds, in one read.
            const char* start = buffer_.get() + read_cursor_;
            int take = std::min(valid_bytes_ - read_cursor_, max_length - line.Length());
            const void* end = std::memchr(start, '\n', take);
            if (end) take = static_cast<int>(static_cast<const char*>(end) - start) + 1;
            int old = line.Length();
            line.Resize(old + take);
            // Going through Read keeps the position and progress in step. The buffer already holds
            // these bytes, so a smaller count means the size was reached.
            int got = std::max(Read(line.Buffer() + old, take), 0);
            line.Resize(old + got);
            if (end || got < take) break;
        } else {
            char c;
            if (Read(&c, 1) <= 0) break;
            line.AppendChar(c);
            if (c == '\n') break;
        }
    }
    if (line.IsEmpty()) return std::nullopt;
    return line;
}

const String& FileStream::NextConfigLine(bool trim_leading) {
    if (!IsOpen()) {
        line_ = kEndOfFile;
        return line_;
    }
    // The marker is still in line_ if the previous call met the end, so asking for yet another
    // line is reported to the user.
    if (line_ == kEndOfFile) ExpectError(Translate("more data."));
    for (;;) {
        ++line_number_;
        std::optional<String> read = ReadLine(511);
        if (!read) {
            line_ = kEndOfFile;
            return line_;
        }
        std::string_view text = *read;
        if (text.ends_with('\n')) text.remove_suffix(1);
        // Quoting starts afresh with each line read. The text a="x;y" ; note is cut at the second
        // semicolon and becomes a="x;y" after trimming.
        bool quoted = false;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '"')
                quoted = !quoted;
            else if (text[i] == ';' && !quoted) {
                text = text.substr(0, i);
                break;
            }
        }
        if (std::all_of(text.begin(), text.end(), IsBlankChar)) continue;
        // The leading trim also drops control characters, while the trailing one removes only what
        // IsBlankChar accepts.
        if (trim_leading)
            while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
        while (!text.empty() && IsBlankChar(text.back())) text.remove_suffix(1);
        // The view points into the line read in this round, so it is copied before that line goes
        // out of scope.
        line_ = String(text);
        return line_;
    }
}

int FileStream::LineAsInt() {
    std::string_view text = line_;
    if (text.empty()) return 0;
    size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
    // A sign needs at least one digit after it: "+7" gives 7, while "-" alone or "12a" complains.
    bool numeric = digits < text.size() && std::all_of(text.begin() + digits, text.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
    if (!numeric) {
        ExpectError(Translate("a numeric value."));
        return -1;
    }
    return static_cast<int>(std::strtol(line_.CStr(), nullptr, 10));
}

bool FileStream::LineAsYesNo() {
    // Letter case is ignored, so "yes" and "Yes" are both accepted.
    auto is = [this](const char* word) { return strcasecmp(line_.CStr(), word) == 0; };
    if (is("SIM") || is("YES")) return true;
    if (!is("NAO") && !is("NO")) ExpectError("'Yes'/'No'");
    return false;
}

void FileStream::ExpectError(const char* what) {
    (void)ShowFileError(ErrorType::File, String::Format(Translate("On line %d of file %s expected %s"),
                                                        line_number_, path_.CStr(), what));
}

#pragma once
// The buffered file through which the program reads and writes its files. One buffer serves either
// reading or writing; every operation acts at the logical position. Opens may wait and retry while
// another terminal holds the file (kShareRetry) and tell the user about failures (kShareAsk).
// Every operation logs in category File. Read and write failures make the stream failed: Close then
// returns false, so a caller never mistakes a short file for a saved one. Writes that "ReadOnly"
// drops are no failure.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "foundation/files/file_types.h"
#include "foundation/text/string.h"

class ProgressDisplay;

class FileStream {
  public:
    enum Whence : int { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };
    static constexpr const char* kEndOfFile = "[END-OF-FILE]";

    FileStream() = default;
    FileStream(const char* path, FileMode mode, int share = kShareNone) { Open(path, mode, share); }
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Opens the file (closing any file open before); false when it could not be opened.
    bool Open(const char* path, FileMode mode, int share = kShareNone);
    bool IsOpen() const { return handle_ >= 0; }
    int Handle() const { return handle_; }
    const String& Path() const { return path_; }
    FileMode Mode() const { return mode_; }
    int Share() const { return share_; }
    // Bytes at open (uncompressed for a gzip stream), grown by writes past it.
    int64_t Size() const { return size_; }
    int64_t Position() const { return position_; }
    bool IsCompressed() const { return compressed_; }
    // True once a read or write failed.
    bool HasFailed() const { return failed_; }
    // Shows read progress on display (not owned) until the stream closes.
    void SetProgress(ProgressDisplay* display) { progress_ = display; }

    // Reads at most count bytes and at most to the size; 0 at the end; -1 when closed.
    int Read(void* buffer, int count);
    // Returns count, or -1 when closed or when bytes could not be written.
    int Write(const void* bytes, int count);
    bool Write(std::string_view bytes) { return Write(bytes.data(), static_cast<int>(bytes.size())) >= 0; }
    // Writes the text and CR LF.
    bool WriteLine(std::string_view text);
    // Writes pending bytes; false when they could not all be written.
    bool Flush();
    bool Seek(int64_t offset, Whence whence = kFromStart);
    bool Truncate(int64_t length);
    // Flushes and writes the file's data to the disk.
    bool Commit();
    // Flushes and lets the buffer go until the next read or write, for a file kept open while idle;
    // the next stream that needs a buffer of its size takes it.
    bool ReleaseBuffer();
    // Flushes and starts the disk writing it, without waiting; Commit still makes it durable.
    bool StartWriteback();
    // Flushes and closes; false when anything written since the open was lost.
    bool Close();

    // One line including its LF, at most max_length bytes (the rest comes with the next call);
    // nullopt at the end of the file or on a closed stream.
    std::optional<String> ReadLine(int max_length = 511);
    // The next line of a configuration text that is not blank after its comment (from a ';' outside
    // double quotes) is cut; kEndOfFile when there is none.
    const String& NextConfigLine(bool trim_leading);
    const String& Line() const { return line_; }
    int LineNumber() const { return line_number_; }
    // The current line as a number; -1 after complaining. An empty line gives 0.
    int LineAsInt();
    // True for "SIM" or "YES", false for "NAO", "NO" and (after complaining) anything else.
    bool LineAsYesNo();
    // Shows "On line %d of file %s expected %s".
    void ExpectError(const char* what);

  private:
    bool OpenOnce(FileOpenResult& result);
    int RawRead(void* buffer, int count);
    bool RawWrite(const void* bytes, int count);
    // Writes the buffered bytes; hand_over then flushes the handle, which a close does itself.
    bool WritePending(bool hand_over = true);
    // The buffer: a released one of its size, else a new one.
    char* TakeBuffer();
    // Drops read-ahead, putting the system position back at the logical position.
    bool DropReadAhead();
    void ShowProgress(int count);

    int handle_ = -1;
    int line_number_ = 0;
    FileMode mode_ = FileMode::Read;
    int share_ = 0;
    int64_t size_ = 0;
    bool compressed_ = false;
    String path_;
    int64_t position_ = 0;
    bool read_only_ = false;
    bool failed_ = false;
    ProgressDisplay* progress_ = nullptr;
    int64_t bytes_read_ = 0;
    int last_percent_ = -1;
    std::unique_ptr<char[]> buffer_;
    int read_cursor_ = -1;  // next unread byte; -1 when the buffer holds no read data
    int write_fill_ = -1;   // bytes waiting to be written; -1 when the buffer holds no write data
    int valid_bytes_ = 0;
    int buffer_size_ = 0;
    String line_;
};

// True for space, LF, TAB, CR and NUL.
bool IsBlankChar(char c);
// The value of count hexadecimal digits, without validation.
unsigned HexValue(const char* text, int count);

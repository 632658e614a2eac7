#pragma once
// ZipWriter streams a ZIP archive into a TextSink without seeking: each entry is deflated on the fly,
// optionally encrypted with AES-128 in the WinZip AE-2 layout (PBKDF2-HMAC-SHA1 keys, little-endian
// counter mode, HMAC-SHA1 code), and followed by a data descriptor; Finish writes the central
// directory. Order: AddEntry, then Write or AddFile, then CloseEntry, for each entry; then Finish.
//
// Any failure (the sink refused bytes, deflate failed, a file could not be read, the archive outgrew
// the 32-bit sizes of the format) makes the writer failed: that call and every later one return
// false, and the bytes already written are not a usable archive.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"
#include "foundation/text/text_sink.h"
#include "foundation/time/calendar.h"

class ZipWriter {
  public:
    explicit ZipWriter(TextSink* output = nullptr);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Where the bytes go (not owned).
    void SetOutput(TextSink* output) { output_ = output; }

    // The date and time that the entries started from now on carry, in the local time of the
    // program's clock (DOS form: years 1980 to 2107, even seconds); until set, the time the writer
    // was made.
    void SetEntryTime(UnixSeconds local_time);

    // Starts an entry (closing one still open) and writes its local header. With a password the
    // entry is encrypted.
    [[nodiscard]] bool AddEntry(std::string_view name,
                                std::optional<std::string_view> password = std::nullopt);
    // Adds bytes to the open entry; false when no entry is open.
    [[nodiscard]] bool Write(const void* bytes, int length);
    [[nodiscard]] bool Write(std::string_view bytes) {
        return Write(bytes.data(), static_cast<int>(bytes.size()));
    }
    // Adds the contents of a file to the open entry; false when it cannot be opened or read.
    [[nodiscard]] bool AddFile(const char* path);
    // Ends the open entry: the last compressed bytes, the authentication code and the descriptor.
    [[nodiscard]] bool CloseEntry();
    // Closes any open entry, then writes the central directory and the end record.
    [[nodiscard]] bool Finish();

    bool HasFailed() const { return failed_; }
    int EntryCount() const;
    // Bytes written to the output so far.
    uint32_t BytesWritten() const { return bytes_written_; }

  private:
    struct Entry;
    class EntryStream;

    bool Emit(std::string_view bytes);
    bool Fail();
    bool Drain(bool finish);

    std::vector<Entry> entries_;
    std::unique_ptr<EntryStream> open_;
    TextSink* output_;
    uint32_t bytes_written_ = 0;
    uint16_t dos_time_ = 0;
    uint16_t dos_date_ = 0;
    bool failed_ = false;
};

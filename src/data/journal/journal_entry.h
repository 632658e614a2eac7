#pragma once
// The entries of a journal transaction, as they are logged, sent to other terminals and replayed.
// Integers are 32-bit little-endian.
//   kind 0, record change: table name (64 bytes, NUL-terminated), then the record image: u16
//     reference count, flag byte (bit 0 changed, bit 1 erased), a zero pad byte, the record bytes.
//     Length 72 + record size.
//   kind 1, file write: u32 offset, u32 open mode, path (64 bytes, NUL-terminated, program form),
//     then the data bytes. Length 76 + data length.
//   end marker: the kind word alone. A committed list of entries ends with it; a list that does
//     not is ignored wherever it is read back.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "foundation/files/file_types.h"
#include "foundation/text/string.h"

enum class JournalKind : uint32_t {
    RecordChange = 0,
    FileWrite = 1,
    EndMarker = 0xC4B3A291,
};

inline constexpr int kJournalNameBytes = 64;
inline constexpr int kRecordEntryHeader = 4 + kJournalNameBytes + 4;    // 72
inline constexpr int kFileEntryHeader = 4 + 4 + 4 + kJournalNameBytes;  // 76
inline constexpr int kRecordImageHeader = 4;

// Bits of the flag byte of a record image.
enum RecordImageFlags : uint8_t {
    kRecordChanged = 1,
    kRecordErased = 2,
};

// A record change of table_name (cut to 63 bytes) holding record with the given flags.
String MakeRecordEntry(std::string_view table_name, uint8_t flags, std::span<const uint8_t> record);
// A file write of data at offset of path (cut to 63 bytes), opened in mode.
String MakeFileEntry(uint32_t offset, FileMode mode, std::string_view path, std::string_view data);
String MakeEndMarker();

// A read view of one entry; every accessor stays within the entry's bytes.
class JournalEntryView {
  public:
    explicit JournalEntryView(std::string_view bytes) : bytes_(bytes) {}

    // The kind word; nullopt for an entry shorter than 4 bytes.
    std::optional<uint32_t> Kind() const;
    bool IsEndMarker() const {
        return bytes_.size() == 4 && Kind() == static_cast<uint32_t>(JournalKind::EndMarker);
    }
    // The name the entry groups by: the path of a file write, the 64 bytes after the kind word of
    // any other kind, as a NUL-terminated text (shorter when the entry is short).
    std::string_view GroupName() const;
    // True when the name field of a record change or file write is complete and holds its NUL.
    bool HasTerminatedName() const;

    // Record change: the table name, the image (header and record bytes), its flag byte.
    std::string_view TableName() const { return GroupName(); }
    std::string_view RecordImage() const;
    std::string_view RecordBytes() const;
    bool IsErased() const;

    // File write: offset, mode number, path and data.
    uint32_t Offset() const;
    uint32_t ModeNumber() const;
    std::string_view Path() const { return GroupName(); }
    std::string_view Data() const;

    std::string_view Bytes() const { return bytes_; }

  private:
    std::string_view Name(size_t from) const;
    uint32_t WordAt(size_t position) const;
    std::string_view bytes_;
};

// The number of an open-table file path "temp\orvt<number>..." (what follows the number is not
// looked at); nullopt for any other path.
std::optional<int> OpenTableFileNumber(std::string_view path);

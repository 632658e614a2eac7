#include "data/journal/journal_entry.h"

#include <algorithm>
#include <cstring>

#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"

namespace {

// Each entry is made in one block of its final length.
char* PutU32(char* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (8 * i));
    return out + 4;
}

char* PutName(char* out, std::string_view name) {
    const size_t length = std::min<size_t>(name.size(), kJournalNameBytes - 1);
    std::memcpy(out, name.data(), length);
    std::memset(out + length, 0, kJournalNameBytes - length);
    return out + kJournalNameBytes;
}

char* PutBytes(char* out, const void* bytes, size_t size) {
    if (size > 0) std::memcpy(out, bytes, size);
    return out + size;
}

}  // namespace

String MakeRecordEntry(std::string_view table_name, uint8_t flags, std::span<const uint8_t> record) {
    String entry;
    entry.Resize(kRecordEntryHeader + static_cast<int>(record.size()));
    char* at = PutU32(entry.Buffer(), static_cast<uint32_t>(JournalKind::RecordChange));
    at = PutName(at, table_name);
    // The image's header: a reference count of 1 (u16), the flags, a zero pad byte.
    const char header[kRecordImageHeader] = {1, 0, static_cast<char>(flags), 0};
    at = PutBytes(at, header, sizeof header);
    PutBytes(at, record.data(), record.size());
    return entry;
}

String MakeFileEntry(uint32_t offset, FileMode mode, std::string_view path, std::string_view data) {
    String entry;
    entry.Resize(kFileEntryHeader + static_cast<int>(data.size()));
    char* at = PutU32(entry.Buffer(), static_cast<uint32_t>(JournalKind::FileWrite));
    at = PutU32(at, offset);
    at = PutU32(at, static_cast<uint32_t>(mode));
    at = PutName(at, path);
    PutBytes(at, data.data(), data.size());
    return entry;
}

String MakeEndMarker() {
    String entry;
    ByteWriter(entry).U32(static_cast<uint32_t>(JournalKind::EndMarker));
    return entry;
}

uint32_t JournalEntryView::WordAt(size_t position) const {
    ByteReader reader(bytes_);
    reader.Skip(position);
    return reader.U32();
}

std::optional<uint32_t> JournalEntryView::Kind() const {
    if (bytes_.size() < 4) return std::nullopt;
    return WordAt(0);
}

std::string_view JournalEntryView::Name(size_t from) const {
    if (bytes_.size() <= from) return {};
    std::string_view field = bytes_.substr(from, kJournalNameBytes);
    return field.substr(0, std::min(field.find('\0'), field.size()));
}

std::string_view JournalEntryView::GroupName() const {
    return Name(Kind() == static_cast<uint32_t>(JournalKind::FileWrite) ? 12 : 4);
}

bool JournalEntryView::HasTerminatedName() const {
    size_t from = Kind() == static_cast<uint32_t>(JournalKind::FileWrite) ? 12 : 4;
    if (bytes_.size() < from + kJournalNameBytes) return false;
    return bytes_.substr(from, kJournalNameBytes).find('\0') != std::string_view::npos;
}

std::string_view JournalEntryView::RecordImage() const {
    if (bytes_.size() < kRecordEntryHeader) return {};
    return bytes_.substr(kRecordEntryHeader - kRecordImageHeader);
}

std::string_view JournalEntryView::RecordBytes() const {
    if (bytes_.size() < kRecordEntryHeader) return {};
    return bytes_.substr(kRecordEntryHeader);
}

bool JournalEntryView::IsErased() const {
    std::string_view image = RecordImage();
    return image.size() >= 3 && (static_cast<uint8_t>(image[2]) & kRecordErased) != 0;
}

uint32_t JournalEntryView::Offset() const { return bytes_.size() < kFileEntryHeader ? 0 : WordAt(4); }
uint32_t JournalEntryView::ModeNumber() const { return bytes_.size() < kFileEntryHeader ? 0 : WordAt(8); }

std::string_view JournalEntryView::Data() const {
    if (bytes_.size() < kFileEntryHeader) return {};
    return bytes_.substr(kFileEntryHeader);
}

std::optional<int> OpenTableFileNumber(std::string_view path) {
    constexpr std::string_view kPrefix = "temp\\orvt";
    if (!path.starts_with(kPrefix)) return std::nullopt;
    std::string_view rest = path.substr(kPrefix.size());
    size_t digits = 0;
    long long number = 0;
    if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) ++digits;
    size_t start = digits;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && number < 1000000000)
        number = number * 10 + (rest[digits++] - '0');
    if (digits == start) return std::nullopt;
    return static_cast<int>(rest[0] == '-' ? -number : number);
}

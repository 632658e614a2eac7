#include "data/journal/journal_entry.h"

#include <algorithm>
#include <cstring>

#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"

namespace {

void WriteName(ByteWriter& writer, std::string_view name) {
    char field[kJournalNameBytes] = {};
    std::memcpy(field, name.data(), std::min<size_t>(name.size(), kJournalNameBytes - 1));
    writer.Bytes(std::string_view(field, sizeof field));
}

}  // namespace

String MakeRecordEntry(std::string_view table_name, uint8_t flags, std::span<const uint8_t> record) {
    String entry;
    ByteWriter writer(entry);
    writer.U32(static_cast<uint32_t>(JournalKind::RecordChange));
    WriteName(writer, table_name);
    writer.U16(1);
    writer.U8(flags);
    writer.U8(0);
    writer.Bytes(std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
    return entry;
}

String MakeFileEntry(uint32_t offset, FileMode mode, std::string_view path, std::string_view data) {
    String entry;
    ByteWriter writer(entry);
    writer.U32(static_cast<uint32_t>(JournalKind::FileWrite));
    writer.U32(offset);
    writer.U32(static_cast<uint32_t>(mode));
    WriteName(writer, path);
    writer.Bytes(data);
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

/*
 * Reads a cpio archive in the "newc" format, plain or gzipped, into memory and finds its members
 * by name. The factory functions pass the bytes to the constructor, which unpacks them if needed
 * and has Parse build the index. The entries are views into data_, so data_ must not change once
 * Parse has run.
 */
#include "foundation/files/resource_archive.h"

#include <algorithm>

#include "foundation/files/file_stream.h"

namespace {

constexpr size_t kHeaderSize = 110;
constexpr std::string_view kMagic = "070701";
constexpr std::string_view kTrailer = "TRAILER!!!";
// Header fields used: the file size and the name size (with its NUL).
constexpr int kFileSizeField = 54;
constexpr int kNameSizeField = 94;
constexpr int kFieldWidth = 8;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Names and contents are padded to a multiple of four: 115 becomes 116, and 116 stays.
size_t AlignUp(size_t offset) { return (offset + 3) & ~size_t{3}; }

}  // namespace

ResourceArchive::ResourceArchive(String data) : data_(std::move(data)) {
    // The bytes 1F 8B mark gzip data, which must be unpacked before Parse looks for headers.
    if (data_.Length() >= 2 && data_.Byte(0) == 0x1F && data_.Byte(1) == 0x8B) data_ = data_.Gunzip();
    Parse();
}

ResourceArchive ResourceArchive::Open(const char* path) {
    FileStream file(path, FileMode::Read, kShareRetry | kShareCompressed | kShareLocalFirst);
    if (!file.IsOpen() || file.Size() > (1 << 30) - 64) return ResourceArchive();
    String data;
    data.Resize(static_cast<int>(file.Size()));
    int got = file.Read(data.Buffer(), data.Length());
    // A failed read can look like a short file, so HasFailed is checked as well as the count.
    if (got < 0 || file.HasFailed()) return ResourceArchive();
    data.Resize(got);
    return ResourceArchive(std::move(data));
}

ResourceArchive ResourceArchive::FromMemory(std::string_view bytes) { return ResourceArchive(String(bytes)); }

ResourceArchive ResourceArchive::FromString(const String& text) { return ResourceArchive(text); }

void ResourceArchive::Parse() {
    std::string_view data = data_.View();
    size_t at = 0;
    while (data.size() - at >= kHeaderSize) {
        std::string_view header = data.substr(at, kHeaderSize);
        // HexValue does not validate, so the whole header is checked before a field is used.
        // Damaged data ends the loop and the entries found so far remain.
        if (!std::all_of(header.begin(), header.end(), IsHexDigit) || !header.starts_with(kMagic)) break;
        size_t file_size = HexValue(header.data() + kFileSizeField, kFieldWidth);
        size_t name_size = HexValue(header.data() + kNameSizeField, kFieldWidth);
        size_t name_start = at + kHeaderSize;
        if (name_size == 0 || name_size > data.size() - name_start) break;
        // The stored name size includes the closing NUL, which is left out here; a size of zero
        // was rejected above, so the subtraction cannot wrap.
        std::string_view name = data.substr(name_start, name_size - 1);
        if (name == kTrailer) break;
        size_t data_start = AlignUp(name_start + name_size);
        // The start is compared first, because the unsigned subtraction after it would wrap if the
        // start lay past the end.
        if (data_start > data.size() || file_size > data.size() - data_start) break;
        entries_.push_back({name, data.substr(data_start, file_size)});
        at = AlignUp(data_start + file_size);
        // The last member may lack its padding; without this check the subtraction in the loop
        // condition would wrap.
        if (at > data.size()) break;
    }
}

const ResourceArchive::Entry* ResourceArchive::EntryAt(int index) const {
    return index >= 0 && index < Count() ? &entries_[index] : nullptr;
}

const ResourceArchive::Entry* ResourceArchive::Find(std::string_view name) const {
    // Searches in archive order, so the first of several members with the same name is found.
    for (const Entry& entry : entries_)
        if (entry.name == name) return &entry;
    return nullptr;
}

std::optional<String> ResourceArchive::ReadMember(std::string_view name) const {
    const Entry* entry = Find(name);
    if (!entry) return std::nullopt;
    return EntryData(*entry);
}

#include "data/memory/knowledge_base.h"

#include <algorithm>
#include <cstring>

#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"

void KnowledgeBase::MakeKey(std::string_view text, char (&key)[kKeySize]) {
    std::memset(key, 0, kKeySize);
    size_t length = std::min<size_t>(text.size(), kMaxKeyLength);
    // A key ends at its first NUL, as it does in the file.
    if (const void* nul = std::memchr(text.data(), 0, length))
        length = static_cast<size_t>(static_cast<const char*>(nul) - text.data());
    std::memcpy(key, text.data(), length);
}

size_t KnowledgeBase::LowerBound(const char (&key)[kKeySize]) const {
    auto at = std::lower_bound(
        entries_.begin(), entries_.end(), key,
        [](const Entry& entry, const char* probe) { return std::memcmp(entry.key, probe, kKeySize) < 0; });
    return static_cast<size_t>(at - entries_.begin());
}

void KnowledgeBase::Broadcast(const char (&key)[kKeySize], std::string_view value) {
    if (broadcaster_) broadcaster_(ChangeMessage(std::string_view(key, kKeySize), value));
    changed_ = true;
}

void KnowledgeBase::Store(std::string_view key_text, std::string_view value, bool broadcast) {
    if (value.size() > kMaxValueLength) return;
    char key[kKeySize];
    MakeKey(key_text, key);
    size_t index = LowerBound(key);
    bool found = index < entries_.size() && std::memcmp(entries_[index].key, key, kKeySize) == 0;
    if (found && entries_[index].value.View() == value) return;
    if (!found && (entries_.size() >= kMaxEntryCount || data_length_ + value.size() > kMaxDataLength)) return;
    if (broadcast) Broadcast(key, value);
    if (found) {
        data_length_ += static_cast<int>(value.size()) - entries_[index].value.Length();
        entries_[index].value = String(value);
        return;
    }
    Entry entry;
    std::memcpy(entry.key, key, kKeySize);
    entry.value = String(value);
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index), std::move(entry));
    data_length_ += static_cast<int>(value.size());
}

std::optional<std::string_view> KnowledgeBase::Find(std::string_view key_text) const {
    char key[kKeySize];
    MakeKey(key_text, key);
    size_t index = LowerBound(key);
    if (index < entries_.size() && std::memcmp(entries_[index].key, key, kKeySize) == 0)
        return entries_[index].value.View();
    return std::nullopt;
}

void KnowledgeBase::Clear() {
    entries_.clear();
    data_length_ = 0;
    changed_ = true;
}

String KnowledgeBase::FileImage() const {
    String image;
    char header[kHeaderSize] = {};
    std::memcpy(header, kHeaderText, std::strlen(kHeaderText));
    ByteWriter out(image);
    out.Bytes(std::string_view(header, kHeaderSize));
    out.U32(static_cast<uint32_t>(data_length_));
    out.U32(static_cast<uint32_t>(entries_.size()));
    for (const Entry& entry : entries_) out.Bytes(entry.value.View());
    uint32_t offset = 0;
    for (const Entry& entry : entries_) {
        out.Bytes(std::string_view(entry.key, kKeySize));
        out.U32(offset);
        out.U16(static_cast<uint16_t>(entry.value.Length()));
        out.U16(0);
        offset += static_cast<uint32_t>(entry.value.Length());
    }
    return image;
}

bool KnowledgeBase::LoadImage(std::string_view bytes) {
    entries_.clear();
    data_length_ = 0;
    ByteReader in(bytes);
    std::optional<std::string_view> header = in.Bytes(kHeaderSize);
    if (!header || !header->starts_with(kHeaderText)) return false;
    uint32_t data_length = in.U32();
    uint32_t count = in.U32();
    if (in.Failed() || data_length > kMaxDataLength || count > kMaxEntryCount) return false;
    std::optional<std::string_view> data = in.Bytes(data_length);
    if (!data || !in.Has(static_cast<size_t>(count) * kEntrySize)) return false;

    std::vector<Entry> entries(count);
    uint32_t expected_offset = 0;
    for (Entry& entry : entries) {
        std::string_view key = *in.Bytes(kKeySize);
        uint32_t offset = in.U32();
        uint16_t length = in.U16();
        in.Skip(2);
        // Values follow one another without gaps and stay inside the data area.
        if (offset != expected_offset || length > kMaxValueLength || offset + length > data_length) {
            return false;
        }
        MakeKey(key, entry.key);
        entry.value = String(data->substr(offset, length));
        expected_offset = offset + length;
    }
    // The file's order is the store's order; a file out of order would defeat every search.
    for (size_t i = 1; i < entries.size(); ++i)
        if (std::memcmp(entries[i - 1].key, entries[i].key, kKeySize) >= 0) return false;
    entries_ = std::move(entries);
    data_length_ = static_cast<int>(expected_offset);
    return true;
}

String KnowledgeBase::ChangeMessage(std::string_view key_text, std::string_view value) {
    char key[kKeySize];
    MakeKey(key_text, key);
    String message;
    ByteWriter out(message);
    out.U8(kChangeMessageCode);
    out.Bytes(std::string_view(key, kKeySize));
    out.U8(static_cast<uint8_t>(value.size()));
    out.Bytes(value);
    return message;
}

bool KnowledgeBase::ApplyChangeMessage(std::string_view message) {
    ByteReader in(message);
    in.U8();
    std::optional<std::string_view> key = in.Bytes(kKeySize);
    uint8_t length = in.U8();
    if (!key || in.Failed() || key->find('\0') == std::string_view::npos) return false;
    std::optional<std::string_view> value = in.Bytes(length);
    if (!value) return false;
    Store(*key, *value, false);
    return true;
}

String KnowledgeBase::Listing() const {
    String listing;
    int offset = 0;
    for (const Entry& entry : entries_) {
        listing.AppendFormat("Assinatura: %s\nOffset: %d\nTamanho: %d\n\n", entry.key, offset,
                             entry.value.Length());
        offset += entry.value.Length();
    }
    return listing;
}

#pragma once
// KnowledgeBase: small values (an integer, a double) remembered under short text keys, so that
// screens can offer the choice a user made last time. Entries are kept sorted by key in byte order
// and their values lie one after the other in that order, which is also the layout of the knowledge
// file. The store is held in memory on every terminal; only the master writes the file.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

class KnowledgeBase {
  public:
    // Code of the terminal-network message that carries one changed value (SC_NEW_KNOWLEDGE).
    static constexpr uint8_t kChangeMessageCode = 40;
    static constexpr int kKeySize = 16;  // a stored key: at most 15 bytes and a NUL
    static constexpr int kMaxKeyLength = kKeySize - 1;
    static constexpr int kHeaderSize = 80;
    static constexpr int kEntrySize = 24;  // key, 32-bit offset, 16-bit length, 2 pad bytes
    static constexpr uint32_t kMaxDataLength = 16777216;
    static constexpr uint32_t kMaxEntryCount = 1048576;
    static constexpr int kMaxValueLength = 255;  // a message carries the length in one byte
    static constexpr const char* kHeaderText = "Pickwise v1.00 Knowledge Base -> DO NOT EDIT\n\n\x1a";

    // Called with the bytes of a change message before a broadcast change is stored.
    using Broadcaster = std::function<void(const String& message)>;

    // Stores the value under the key (cut to kMaxKeyLength bytes; values longer than
    // kMaxValueLength are refused). With broadcast, a new or changed value is first handed to the
    // broadcaster as a change message and marks the store changed; an equal value changes nothing.
    void Store(std::string_view key, std::string_view value, bool broadcast);
    // The value stored under the key (cut as Store cuts it), or nullopt.
    std::optional<std::string_view> Find(std::string_view key) const;
    int Count() const { return static_cast<int>(entries_.size()); }
    // Bytes of all values together (the data area of the file).
    int DataLength() const { return data_length_; }

    // Empties the store and marks it changed.
    void Clear();
    bool IsChanged() const { return changed_; }
    void ClearChanged() { changed_ = false; }
    void SetBroadcaster(Broadcaster broadcaster) { broadcaster_ = std::move(broadcaster); }

    // The file image: header, data length, entry count, data area, entries.
    String FileImage() const;
    // Replaces the store by a file image; a damaged image empties it and gives false. The changed
    // flag is left as it was.
    bool LoadImage(std::string_view bytes);

    // The change message of a value: code 40, key (16 bytes), length byte, value bytes.
    static String ChangeMessage(std::string_view key, std::string_view value);
    // Stores the value of a received change message without broadcasting it; false (and nothing
    // stored) when the message is malformed: shorter than its header, a key without its NUL, or a
    // length that runs past the message.
    bool ApplyChangeMessage(std::string_view message);

    // One block "Assinatura: key / Offset: n / Tamanho: n" per entry, in key order.
    String Listing() const;

  private:
    struct Entry {
        char key[kKeySize];  // NUL-padded, so that comparing all 16 bytes is the byte order
        String value;
    };
    // The index of the first entry whose key is not below key.
    size_t LowerBound(const char (&key)[kKeySize]) const;
    static void MakeKey(std::string_view text, char (&key)[kKeySize]);
    void Broadcast(const char (&key)[kKeySize], std::string_view value);

    std::vector<Entry> entries_;
    int data_length_ = 0;
    bool changed_ = false;
    Broadcaster broadcaster_;
};

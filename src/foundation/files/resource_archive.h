#pragma once
// A resource archive: a cpio archive in the new ASCII format (magic 070701, no checksum), optionally
// gzip-compressed, read whole into memory. Members are found by name (case-sensitive) and copied out.
// Parsing stops at the trailer or at the first header or member that does not fit the data, so a
// damaged archive lists the members before the damage.
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

class ResourceArchive {
  public:
    // A member; both views point into the archive's data and live as long as the archive.
    struct Entry {
        std::string_view name;
        std::string_view data;
    };

    ResourceArchive() = default;
    ResourceArchive(ResourceArchive&&) = default;
    ResourceArchive& operator=(ResourceArchive&&) = default;
    ResourceArchive(const ResourceArchive&) = delete;
    ResourceArchive& operator=(const ResourceArchive&) = delete;

    // Reads the file (retrying while it is held, this terminal first); empty when it cannot be read.
    [[nodiscard]] static ResourceArchive Open(const char* path);
    [[nodiscard]] static ResourceArchive FromMemory(std::string_view bytes);
    [[nodiscard]] static ResourceArchive FromString(const String& text);

    int Count() const { return static_cast<int>(entries_.size()); }
    // Null when out of range.
    const Entry* EntryAt(int index) const;
    // The first member with exactly this name, or null.
    const Entry* Find(std::string_view name) const;
    [[nodiscard]] static String EntryData(const Entry& entry) { return String(entry.data); }
    // The member's bytes, or nullopt when there is no such member.
    [[nodiscard]] std::optional<String> ReadMember(std::string_view name) const;

  private:
    explicit ResourceArchive(String data);
    void Parse();

    String data_;
    std::vector<Entry> entries_;
};

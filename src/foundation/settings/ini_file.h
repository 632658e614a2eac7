#pragma once
// IniFile: a key/value settings store read from and written to ini files. Each key has one entry
// "key=value"; a key inside a section is stored as "section.key". Entries are kept in descending
// case-insensitive key order, keys without a section first, and every lookup is a binary search.
// Getters and setters take the key as a printf-style format (at most 131 characters once formatted).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

class IniFile {
  public:
    IniFile() = default;
    IniFile(const IniFile&) = default;
    IniFile& operator=(const IniFile&) = default;
    // The moved-from store is left empty, under a generation of its own.
    IniFile(IniFile&& other) noexcept;
    IniFile& operator=(IniFile&& other) noexcept;

    // Longest formatted key; longer keys are cut.
    static constexpr int kMaxKeyLength = 131;
    // Look-ups by name made so far in every ini file of the process (hot-path benchmarks read it).
    static uint64_t LookupCount();
    // Longest line read from a file; the rest of a longer line is dropped.
    static constexpr int kMaxLineLength = 512;

    // Replaces the contents with the file's entries. When the file cannot be opened the store is left
    // as it was and the result is false. local: on a file-sharing client, try this terminal first.
    bool Load(const char* name, bool local = false);
    // Replaces the contents with the entries of an ini text; both counters become 0. When a key
    // appears more than once, its last line wins.
    void LoadText(std::string_view text);
    // Writes the store (through a temporary name) when it changed since it was loaded or saved.
    // False when the file could not be written; the store then stays modified, so a later save
    // tries again.
    [[nodiscard]] bool Save(const char* name, bool local = false);
    // The text Save writes: keys without a section, then the sections, lines ending in CR LF.
    [[nodiscard]] String SaveText() const;

    // Sets the key to the value (null removes it). Setting the value it already has changes nothing.
    void Set(std::string_view key, const char* value);
    void SetText(const char* value, const char* key_format, ...) __attribute__((format(printf, 3, 4)));
    void SetInt(int value, const char* key_format, ...) __attribute__((format(printf, 3, 4)));
    void SetFloat(double value, const char* key_format, ...) __attribute__((format(printf, 3, 4)));
    void Remove(const char* key_format, ...) __attribute__((format(printf, 2, 3)));

    // The value (the text after the first '='), or nullopt when the key is absent. An entry read
    // from a line without '=' has the empty value.
    [[nodiscard]] std::optional<String> Get(const char* key_format, ...) const
        __attribute__((format(printf, 2, 3)));
    // The value, or "" when absent.
    [[nodiscard]] String GetText(const char* key_format, ...) const __attribute__((format(printf, 2, 3)));
    // 0 when absent; "YES" and "LINUX" give 1, "NO" 0 (any case); else the number with base
    // detection ("0x" hexadecimal, leading "0" octal), read as far as it converts.
    [[nodiscard]] int GetInt(const char* key_format, ...) const __attribute__((format(printf, 2, 3)));
    // The value as a decimal floating-point number, 0.0 when absent.
    [[nodiscard]] double GetFloat(const char* key_format, ...) const __attribute__((format(printf, 2, 3)));
    [[nodiscard]] bool Has(const char* key_format, ...) const __attribute__((format(printf, 2, 3)));

    // The value of "scope.name" when that key is present, else the value of name ("" when neither).
    [[nodiscard]] String GetScoped(const char* scope, const char* name) const;
    // GetScoped read as a plain decimal integer (no words, no base detection).
    [[nodiscard]] int GetScopedInt(const char* scope, const char* name) const;
    [[nodiscard]] double GetScopedFloat(const char* scope, const char* name) const;

    // Removes every entry; the counters stay.
    void Clear() {
        entries_.clear();
        generation_ = NextGeneration();
    }

    // Changes with every load, set, removal or clear that may have changed an entry, and never comes
    // back to a value it had in this process, unless a copy of the store with the same entries takes
    // it: a value read from the store may be kept for as long as the generation stays.
    uint64_t Generation() const { return generation_; }

    // Incremented by every set or removal that may have changed something; 0 after a load.
    int ChangeCount() const { return change_count_; }
    bool IsModified() const { return change_count_ != saved_count_; }
    // The entries "key=value" in store order.
    const std::vector<String>& Entries() const { return entries_; }

    // The store order: negative when probe sorts before entry. Both are entry texts or bare keys.
    static int KeyCompare(std::string_view probe, std::string_view entry);
    // The key part of an entry: the text before the first '=', or all of it.
    static std::string_view KeyOf(std::string_view entry);
    // The value part: the text after the first '=', or "" when there is none.
    static std::string_view ValueOf(std::string_view entry);

  private:
    // The slot of the entry with this key, or where it would be inserted, and whether it is there.
    struct Slot {
        size_t index;
        bool found;
    };
    Slot Find(std::string_view key) const;
    const String* FindEntry(std::string_view key) const;

    std::vector<String> entries_;
    int change_count_ = 0;
    int saved_count_ = 0;
    static uint64_t NextGeneration();
    uint64_t generation_ = NextGeneration();
};

// Reads a value text as GetInt does: "YES"/"LINUX" 1, "NO" 0, else a number with base detection.
int IniValueToInt(std::string_view text);

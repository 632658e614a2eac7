#pragma once
// StringList: an ordered list of Strings that owns its items (each item is a shared copy, so adding
// a String costs no byte copy). Splitting texts into lists and joining them back, and key=value
// look-ups in such lists.
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

class StringList {
  public:
    StringList() = default;
    StringList(std::initializer_list<String> items) : items_(items) {}

    // Parts of text between occurrences of separator. With max_parts > 0 at most that many parts
    // are made and the last holds the rest, separators included. With max_parts 0 trailing empty
    // parts are dropped once a separator was found (so a text of separators alone gives no part).
    // An empty text gives one empty part; an empty separator gives the whole text. A NUL byte
    // ends the search for separators.
    [[nodiscard]] static StringList Split(std::string_view text, std::string_view separator,
                                          int max_parts = 0);
    // Lines ended by "\n" (a "\r" before it is dropped); a last line without "\n" is kept as it is.
    [[nodiscard]] static StringList SplitLines(std::string_view text);

    int Count() const noexcept { return static_cast<int>(items_.size()); }
    bool IsEmpty() const noexcept { return items_.empty(); }

    void Add(const String& item) { items_.push_back(item); }
    // Inserts at index, clamped to [0, Count()].
    void InsertAt(int index, const String& item);
    // False when index is out of range.
    bool RemoveAt(int index);
    // Removes the first item equal to item; false when there is none.
    bool Remove(std::string_view item);
    // Replaces the item at index; ignored when out of range.
    void Set(int index, const String& item);
    // The item at index, or "" when out of range.
    String Get(int index) const;
    const String& operator[](int index) const { return items_[index]; }
    // Index of the first item equal to item, or -1.
    int IndexOf(std::string_view item) const noexcept;
    void Clear() noexcept { items_.clear(); }

    // Every item followed by the separator (the last one too).
    [[nodiscard]] String Join(std::string_view separator) const;
    [[nodiscard]] String JoinLines(bool crlf) const { return Join(crlf ? "\r\n" : "\n"); }
    // The text after the first '=' of the first item whose part before '=', trimmed, equals key
    // (case-sensitive; the value is not trimmed and is cut at 1000000 bytes); "" when none.
    [[nodiscard]] String Value(std::string_view key) const;

    auto begin() const noexcept { return items_.begin(); }
    auto end() const noexcept { return items_.end(); }

  private:
    std::vector<String> items_;
};

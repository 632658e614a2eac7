#pragma once
// LineIndex: the master terminal's index of a table file, each key's line in the table's key
// order. An entry is the first KeyExtent() bytes of the record (all that the key order reads)
// followed by its line, and the entries lie side by side in one array, so that a key costs its own
// bytes and four more. Every call that takes a record takes at least KeyExtent() of its bytes.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "data/tables/table_def.h"

class LineIndex {
  public:
    // The definition must outlive the index.
    explicit LineIndex(const TableDef& def);

    int Count() const { return static_cast<int>(bytes_.size() / entry_size_); }
    void Clear() { bytes_.clear(); }

    // The line of the record's key, nullopt when the key has none.
    std::optional<int> LineOf(std::string_view record) const;
    // Gives the record's key this line; false (nothing changed) when the key already has a line.
    bool Insert(std::string_view record, int line);
    // Removes the record's key and returns its line, nullopt when the key had none.
    std::optional<int> Erase(std::string_view record);

    // Adds an entry at the end without ordering it; Order must follow before any look-up.
    void Append(std::string_view record, int line);
    // Puts the entries in key order; of entries of one key the first appended stays. Returns the
    // lines of those dropped.
    std::vector<int> Order();
    // Gives every entry the line new_lines[its line].
    void Renumber(const std::vector<int>& new_lines);

  private:
    const uint8_t* Entry(int index) const { return bytes_.data() + static_cast<size_t>(index) * entry_size_; }
    int LineAt(int index) const;
    // The first entry whose key does not order before the record's.
    int LowerBound(std::string_view record) const;
    bool Equivalent(int index, std::string_view record) const;

    const TableDef* def_;
    int key_size_;
    int entry_size_;
    std::vector<uint8_t> bytes_;
};

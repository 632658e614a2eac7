#pragma once
// LineIndex: the master terminal's index of a table file, each key's line in the table's key
// order. The keys are the first KeyExtent() bytes of their records (all that the key order reads),
// side by side in one array. A file whose lines lie in key order, as a day's files do, has each
// key's line equal to its position, and then no lines are held at all: a key costs its own bytes.
// The first change that departs from that order gives every key its line, four bytes more each.
// Every call that takes a record takes at least KeyExtent() of its bytes.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "data/tables/table_def.h"

class LineIndex {
  public:
    // The definition must outlive the index.
    explicit LineIndex(const TableDef& def);

    int Count() const { return count_; }
    void Clear() {
        keys_.clear();
        lines_.clear();
        count_ = 0;
    }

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
    const uint8_t* Key(int index) const { return keys_.data() + static_cast<size_t>(index) * key_size_; }
    int LineAt(int index) const { return lines_.empty() ? index : lines_[static_cast<size_t>(index)]; }
    // True while no lines are held: each key's line is its position.
    bool LinesArePositions() const { return lines_.empty(); }
    // Gives every key its line, before a change after which lines and positions differ.
    void HoldLines();
    // Lets the lines go when each equals its key's position again.
    void DropLinesIfPositions();
    // The first entry whose key does not order before the record's.
    int LowerBound(std::string_view record) const;
    bool Equivalent(int index, std::string_view record) const;

    const TableDef* def_;
    int key_size_;
    int count_ = 0;
    std::vector<uint8_t> keys_;
    // Empty while every line equals its key's position; else one a key.
    std::vector<int32_t> lines_;
};

/*
 * Keeps a table's keys sorted in one byte array and finds them by binary search, with a parallel
 * array of line numbers held once a line differs from its position. LineOf, Insert and Erase start
 * from LowerBound, so they need the keys in strict order. Append skips that order for bulk
 * filling, and Order then sorts the entries and drops repeated keys.
 */
#include "data/files/line_index.h"

#include <algorithm>
#include <cstring>
#include <numeric>

LineIndex::LineIndex(const TableDef& def) : def_(&def), key_size_(def.KeyExtent()) {}

void LineIndex::HoldLines() {
    // Spells out the implied numbering as 0 to count_ - 1. It has to run before keys_ or count_
    // changes, or the array would not match the keys.
    if (!lines_.empty() || count_ == 0) return;
    lines_.resize(static_cast<size_t>(count_));
    std::iota(lines_.begin(), lines_.end(), 0);
}

void LineIndex::DropLinesIfPositions() {
    for (size_t index = 0; index < lines_.size(); ++index)
        if (lines_[index] != static_cast<int32_t>(index)) return;
    lines_ = std::vector<int32_t>();
}

int LineIndex::LowerBound(std::string_view record) const {
    int low = 0, high = Count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (def_->CompareKeys(Key(middle), record.data()) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool LineIndex::Equivalent(int index, std::string_view record) const {
    return index < Count() && def_->CompareKeys(record.data(), Key(index)) == 0;
}

std::optional<int> LineIndex::LineOf(std::string_view record) const {
    const int index = LowerBound(record);
    if (!Equivalent(index, record)) return std::nullopt;
    return LineAt(index);
}

bool LineIndex::Insert(std::string_view record, int line) {
    const int index = LowerBound(record);
    if (Equivalent(index, record)) return false;
    if (!(LinesArePositions() && index == count_ && line == index)) {
        HoldLines();
        lines_.insert(lines_.begin() + index, line);
    }
    const auto at = keys_.begin() + static_cast<std::ptrdiff_t>(index) * key_size_;
    keys_.insert(at, record.data(), record.data() + key_size_);
    ++count_;
    return true;
}

std::optional<int> LineIndex::Erase(std::string_view record) {
    const int index = LowerBound(record);
    if (!Equivalent(index, record)) return std::nullopt;
    const int line = LineAt(index);
    // The last key's going leaves every other line at its position.
    if (!(LinesArePositions() && index == count_ - 1)) {
        HoldLines();
        lines_.erase(lines_.begin() + index);
    }
    const auto at = keys_.begin() + static_cast<std::ptrdiff_t>(index) * key_size_;
    keys_.erase(at, at + key_size_);
    --count_;
    if (count_ == 0) lines_.clear();
    return line;
}

void LineIndex::Append(std::string_view record, int line) {
    if (!(LinesArePositions() && line == count_)) {
        HoldLines();
        lines_.push_back(line);
    }
    keys_.insert(keys_.end(), record.data(), record.data() + key_size_);
    ++count_;
}

std::vector<int> LineIndex::Order() {
    std::vector<int> dropped;
    const int count = Count();
    bool ordered = true;
    // Equal neighbours count as out of order too, so repeated keys reach the pass that drops them.
    for (int i = 1; i < count && ordered; ++i) ordered = def_->CompareKeys(Key(i - 1), Key(i)) < 0;
    if (ordered) return dropped;
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    // Stability keeps equal keys in the order they were appended, so the first one met below is
    // the one that stays.
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return def_->CompareKeys(Key(a), Key(b)) < 0; });
    std::vector<uint8_t> keys;
    std::vector<int32_t> lines;
    keys.reserve(keys_.size());
    lines.reserve(order.size());
    int last = -1;
    for (int index : order) {
        if (last >= 0 && def_->CompareKeys(Key(last), Key(index)) == 0) {
            dropped.push_back(LineAt(index));
            continue;
        }
        keys.insert(keys.end(), Key(index), Key(index) + key_size_);
        lines.push_back(LineAt(index));
        last = index;
    }
    keys_ = std::move(keys);
    lines_ = std::move(lines);
    count_ = static_cast<int>(lines_.size());
    DropLinesIfPositions();
    return dropped;
}

void LineIndex::Renumber(const std::vector<int>& new_lines) {
    HoldLines();
    for (int32_t& line : lines_) line = new_lines[static_cast<size_t>(line)];
    DropLinesIfPositions();
}

#include "data/files/line_index.h"

#include <algorithm>
#include <cstring>
#include <numeric>

LineIndex::LineIndex(const TableDef& def)
    : def_(&def),
      key_size_(def.KeyExtent()),
      entry_size_(def.KeyExtent() + static_cast<int>(sizeof(int32_t))) {}

int LineIndex::LineAt(int index) const {
    int32_t line;
    std::memcpy(&line, Entry(index) + key_size_, sizeof line);
    return line;
}

int LineIndex::LowerBound(std::string_view record) const {
    int low = 0, high = Count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (def_->CompareKeys(Entry(middle), record.data()) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool LineIndex::Equivalent(int index, std::string_view record) const {
    return index < Count() && def_->CompareKeys(record.data(), Entry(index)) == 0;
}

std::optional<int> LineIndex::LineOf(std::string_view record) const {
    const int index = LowerBound(record);
    if (!Equivalent(index, record)) return std::nullopt;
    return LineAt(index);
}

bool LineIndex::Insert(std::string_view record, int line) {
    const int index = LowerBound(record);
    if (Equivalent(index, record)) return false;
    const auto at = bytes_.begin() + static_cast<std::ptrdiff_t>(index) * entry_size_;
    bytes_.insert(at, static_cast<size_t>(entry_size_), 0);
    uint8_t* entry = bytes_.data() + static_cast<size_t>(index) * entry_size_;
    std::memcpy(entry, record.data(), key_size_);
    const int32_t value = line;
    std::memcpy(entry + key_size_, &value, sizeof value);
    return true;
}

std::optional<int> LineIndex::Erase(std::string_view record) {
    const int index = LowerBound(record);
    if (!Equivalent(index, record)) return std::nullopt;
    const int line = LineAt(index);
    const auto at = bytes_.begin() + static_cast<std::ptrdiff_t>(index) * entry_size_;
    bytes_.erase(at, at + entry_size_);
    return line;
}

void LineIndex::Append(std::string_view record, int line) {
    const size_t at = bytes_.size();
    bytes_.resize(at + entry_size_);
    std::memcpy(bytes_.data() + at, record.data(), key_size_);
    const int32_t value = line;
    std::memcpy(bytes_.data() + at + key_size_, &value, sizeof value);
}

std::vector<int> LineIndex::Order() {
    std::vector<int> dropped;
    const int count = Count();
    bool ordered = true;
    for (int i = 1; i < count && ordered; ++i) ordered = def_->CompareKeys(Entry(i - 1), Entry(i)) < 0;
    if (ordered) return dropped;
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return def_->CompareKeys(Entry(a), Entry(b)) < 0; });
    std::vector<uint8_t> sorted;
    sorted.reserve(bytes_.size());
    int last = -1;
    for (int index : order) {
        if (last >= 0 && def_->CompareKeys(Entry(last), Entry(index)) == 0) {
            dropped.push_back(LineAt(index));
            continue;
        }
        sorted.insert(sorted.end(), Entry(index), Entry(index) + entry_size_);
        last = index;
    }
    bytes_ = std::move(sorted);
    return dropped;
}

void LineIndex::Renumber(const std::vector<int>& new_lines) {
    for (int index = 0; index < Count(); ++index) {
        const int32_t line = new_lines[LineAt(index)];
        std::memcpy(bytes_.data() + static_cast<size_t>(index) * entry_size_ + key_size_, &line, sizeof line);
    }
}

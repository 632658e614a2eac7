/*
 * Compares the raw leading bytes of each record with the key, field by field. In a sorted table
 * the matches lie in one run, which a binary search finds the start of; an unsorted table is
 * scanned whole with the same comparison.
 */
#include "sales/registers/record_ranges.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

// -1, 0 or 1 as the record's leading fields compare with the key.
int CompareLeading(const uint8_t* bytes, std::initializer_list<int32_t> key) {
    size_t offset = 0;
    for (const int32_t value : key) {
        int32_t stored = 0;
        // Copied out rather than read through a cast pointer, so the record's bytes need no
        // particular alignment.
        std::memcpy(&stored, bytes + offset, sizeof(stored));
        if (stored != value) return stored < value ? -1 : 1;
        offset += sizeof(stored);
    }
    return 0;
}

}  // namespace

std::vector<const uint8_t*> KeyRange(const Table& table, std::initializer_list<int32_t> key) {
    std::vector<const uint8_t*> found;
    const std::span<const RecordRef> records = table.Records();
    // CompareLeading does not check lengths, so a record shorter than the key must be turned away
    // here.
    if (records.empty() || static_cast<size_t>(table.RecordSize()) < key.size() * sizeof(int32_t))
        return found;
    if (table.IsSorted()) {
        auto at = std::partition_point(records.begin(), records.end(), [&](const RecordRef& ref) {
            return CompareLeading(ref.Bytes(), key) < 0;
        });
        for (; at != records.end() && CompareLeading(at->Bytes(), key) == 0; ++at)
            found.push_back(at->Bytes());
        return found;
    }
    for (const RecordRef& ref : records) {
        if (CompareLeading(ref.Bytes(), key) == 0) found.push_back(ref.Bytes());
    }
    return found;
}

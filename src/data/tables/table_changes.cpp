/*
 * Matches the records of two tables by key and writes their differences into a third in two
 * passes, erasures first and then puts, once all layout checks have passed.
 */
#include "data/tables/table_changes.h"

#include <cstring>

namespace {

bool LaidOutAs(const Table& table, const Table& model) {
    return table.RecordSize() == model.RecordSize() && table.FieldCount() == model.FieldCount() &&
           model.Definition().HasSameLayout(table.Definition().Fields()) &&
           table.Definition().KeyCount() == model.Definition().KeyCount();
}

}  // namespace

bool ApplyTableChanges(Table& target, const Table& original, const Table& final) {
    // Without key fields all records compare equal, so none could be paired between the tables.
    if (target.Definition().KeyCount() == 0) return false;
    if (!LaidOutAs(original, target) || !LaidOutAs(final, target)) return false;
    const size_t size = static_cast<size_t>(target.RecordSize());
    for (const RecordRef& record : original.Records()) {
        if (final.FindRecordOf(record.Bytes()) == nullptr) (void)target.Erase(record.Bytes(), true);
    }
    for (const RecordRef& record : final.Records()) {
        const uint8_t* before = original.FindRecordOf(record.Bytes());
        // The comparison covers the whole record, so a difference outside the key, even in
        // padding, counts as a change.
        if (before != nullptr && std::memcmp(before, record.Bytes(), size) == 0) continue;
        if (target.Put(record.Bytes(), true) == PutResult::Refused) return false;
    }
    return true;
}

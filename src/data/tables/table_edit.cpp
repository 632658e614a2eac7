// Edits and the field-level merge that commits them.
#include <cstring>

#include "data/tables/table.h"

// Does nothing while an edit is open, so a second call keeps the first edit's starting point and
// its unsaved changes.
void Table::BeginEdit() {
    if (working_) return;
    base_ = std::make_unique<Table>(*this);
    working_ = std::make_unique<Table>(*this);
}

// An edit counts as a change when a base record is no longer found at the same address in
// working_, or when working_ has a key the base lacks. Addresses are compared, not contents.
bool Table::IsModified() const {
    if (!working_) return false;
    for (const RecordRef& base : base_->Records()) {
        if (working_->FindRecordOf(base.Bytes()) != base.Bytes()) return true;
    }
    for (const RecordRef& working : working_->Records()) {
        if (!base_->FindRecordOf(working.Bytes())) return true;
    }
    return false;
}

void Table::Commit() {
    if (!working_) return;
    // Both tables leave the members before the merge, so the edit is over whatever the merge or
    // the save returns.
    const std::unique_ptr<Table> base = std::move(base_);
    const std::unique_ptr<Table> working = std::move(working_);
    if (MergeEdit(*base, *working) && file_) Save(0);
}

void Table::Rollback() { DropEdit(); }

void Table::SyncFrom(const Table& source) {
    // With a copy of this table as base, records missing from source are erased and differing ones
    // are stored whole.
    const Table base(*this);
    (void)MergeEdit(base, source);
}

// Erasures go first, then new and edited records. With base A=1 B=2, live A=1 B=5 and edited A=3
// B=2, the stored record is A=3 B=5.
bool Table::MergeEdit(const Table& base, const Table& working) {
    bool changed = false;
    for (const RecordRef& record : base.Records()) {
        if (working.FindRecordOf(record.Bytes()) || !FindRecordOf(record.Bytes())) continue;
        changed |= Erase(record.Bytes(), true) == EditResult::Done;
    }
    std::vector<uint8_t> merged(RecordSize());
    for (const RecordRef& record : working.Records()) {
        const uint8_t* edited = record.Bytes();
        const uint8_t* before = base.FindRecordOf(edited);
        // An unedited record is skipped, so a change or erasure made here meanwhile stands.
        if (before && RecordsEqual(before, edited)) continue;
        const uint8_t* live = FindRecordOf(edited);
        if (before && !SharesRecordsWith(base) && live != before) {
            // Changed here meanwhile: keep those changes and take only the fields the editor changed.
            std::memcpy(merged.data(), live ? live : before, merged.size());
            for (const FieldDef& field : definition_->Fields()) {
                if (!field.IsStored()) continue;
                if (!SameFieldValue(field, before, edited)) {
                    std::memcpy(merged.data() + field.offset, edited + field.offset, field.MemorySize());
                }
            }
            changed |= Put(merged.data(), true) == PutResult::Stored;
        } else {
            changed |= Put(edited, true) == PutResult::Stored;
        }
    }
    return changed;
}

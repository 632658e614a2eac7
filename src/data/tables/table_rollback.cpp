/*
 * Logs table changes as they happen, so that they can be undone in memory. Live rollbacks form a
 * stack through outer_, and the static hooks write to the innermost one, with one Kept entry for
 * each table. The hooks must run before the change they note, since they copy the state they find.
 * Restore plays an entry backwards and then notifies.
 */
#include "data/tables/table_rollback.h"

#include <algorithm>

#include "data/tables/record_set.h"
#include "data/tables/table.h"

namespace {

TableRollback* current_rollback = nullptr;

}  // namespace

TableRollback::TableRollback() : outer_(current_rollback) { current_rollback = this; }

// Rollbacks must be destroyed in reverse order of their making, or current_rollback would point to
// the wrong one.
TableRollback::~TableRollback() { current_rollback = outer_; }

// The first call for a table takes the snapshot and later ones return it. The pointer lasts only
// until another table is added to kept_.
TableRollback::Kept* TableRollback::NoteChange(Table& table) {
    TableRollback* rollback = current_rollback;
    if (!rollback) return nullptr;
    for (Kept& kept : rollback->kept_)
        if (kept.table == &table) return &kept;
    Kept kept{&table, table.erased_, table.changed_, {}, {}, {}};
    // Every record marked changed is noted in changed_.
    for (const RecordRef& record : table.changed_)
        if (record->IsChanged()) kept.marked.push_back(record);
    rollback->kept_.push_back(std::move(kept));
    return &rollback->kept_.back();
}

void TableRollback::NoteStep(Table& table, int index, RecordRef before, bool erased) {
    Kept* kept = NoteChange(table);
    // Once the set is kept whole the steps after it are not needed to go back.
    if (kept && !kept->records) kept->steps.push_back(Step{index, std::move(before), erased});
}

void TableRollback::NoteWholeSet(Table& table, bool replaced) {
    Kept* kept = nullptr;
    if (!replaced) {
        kept = NoteChange(table);
    } else if (current_rollback) {
        for (Kept& one : current_rollback->kept_)
            if (one.table == &table) kept = &one;
    }
    // Only the pointer is shared, so later changes to the table must go into another set.
    if (kept && !kept->records) kept->records = table.records_;
}

void TableRollback::Forget(const Table& table) {
    // Outer rollbacks may hold the table too, and Restore would follow their pointers.
    for (TableRollback* rollback = current_rollback; rollback; rollback = rollback->outer_)
        std::erase_if(rollback->kept_, [&](const Kept& kept) { return kept.table == &table; });
}

void TableRollback::Restore() {
    std::vector<Kept> kept = std::move(kept_);
    kept_.clear();
    for (Kept& one : kept) {
        Table& table = *one.table;
        // The whole set was kept after the steps, so it goes back before they are undone.
        if (one.records) table.records_ = std::move(one.records);
        if (!one.steps.empty()) {
            // Undone last to first, each step finds the set as it was right after it.
            std::vector<RecordRef>& records = table.UnsharedRecords();
            for (auto step = one.steps.rbegin(); step != one.steps.rend(); ++step) {
                const auto at = records.begin() + step->index;
                if (step->erased)
                    records.insert(at, std::move(step->before));
                else if (step->before)
                    *at = std::move(step->before);
                else
                    records.erase(at);
            }
        }
        table.erased_ = std::move(one.erased);
        table.changed_ = std::move(one.changed);
        // Marks live in the records, so restoring the lists alone would leave them wrong.
        for (const RecordRef& record : table.records_->records) record->SetChanged(false);
        for (const RecordRef& record : one.marked) record->SetChanged(true);
        table.CountChange();
        table.Notify();
    }
}

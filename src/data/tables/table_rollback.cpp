#include "data/tables/table_rollback.h"

#include <algorithm>

#include "data/tables/record_set.h"
#include "data/tables/table.h"

namespace {

TableRollback* current_rollback = nullptr;

}  // namespace

TableRollback::TableRollback() : outer_(current_rollback) { current_rollback = this; }

TableRollback::~TableRollback() { current_rollback = outer_; }

void TableRollback::NoteChange(Table& table) {
    TableRollback* rollback = current_rollback;
    if (!rollback) return;
    for (const Kept& kept : rollback->kept_)
        if (kept.table == &table) return;
    Kept kept{&table, table.records_, table.erased_, table.changed_, {}};
    // Every record marked changed is noted in changed_.
    for (const RecordRef& record : table.changed_)
        if (record->IsChanged()) kept.marked.push_back(record);
    rollback->kept_.push_back(std::move(kept));
}

void TableRollback::Forget(const Table& table) {
    for (TableRollback* rollback = current_rollback; rollback; rollback = rollback->outer_)
        std::erase_if(rollback->kept_, [&](const Kept& kept) { return kept.table == &table; });
}

void TableRollback::Restore() {
    std::vector<Kept> kept = std::move(kept_);
    kept_.clear();
    for (Kept& one : kept) {
        Table& table = *one.table;
        table.records_ = std::move(one.records);
        table.erased_ = std::move(one.erased);
        table.changed_ = std::move(one.changed);
        for (const RecordRef& record : table.records_->records) record->SetChanged(false);
        for (const RecordRef& record : one.marked) record->SetChanged(true);
        table.CountChange();
        table.Notify();
    }
}

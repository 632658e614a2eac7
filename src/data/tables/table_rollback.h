#pragma once
// TableRollback: while one lives, every file table and every registered table keeps what it needs to
// put its records, erasures and changed marks back as they were before its first change, so that a
// transaction the journal refused can be undone in memory. Only the innermost one keeps. A change of
// single records keeps only the records it replaced or erased and where (so that a rollback costs what
// its changes cost, not what the table holds); a change of the whole set keeps the set as it was.
// Dropping it keeps the changes.
#include <memory>
#include <vector>

#include "data/tables/db_record.h"

class Table;
struct RecordSet;

class TableRollback {
  public:
    TableRollback();
    ~TableRollback();
    TableRollback(const TableRollback&) = delete;
    TableRollback& operator=(const TableRollback&) = delete;

    // Puts every table changed since this was made back as it was, notifies its listeners, and
    // keeps watching from there.
    void Restore();
    // The number of tables changed since this was made (or since the last Restore).
    int ChangedTables() const { return static_cast<int>(kept_.size()); }

  private:
    friend class Table;
    // One change of a single record: the record that was at index, null for one inserted there; erased
    // when it was taken out from there.
    struct Step {
        int index;
        RecordRef before;
        bool erased;
    };
    struct Kept {
        Table* table;
        std::vector<RecordRef> erased;
        std::vector<RecordRef> changed;
        std::vector<RecordRef> marked;  // the records whose changed mark was set
        std::vector<Step> steps;        // in the order they were made
        // The whole set as it was when it was first replaced or cleared, after the steps before it.
        std::shared_ptr<RecordSet> records;
    };
    // Called by a file table before it changes its records or marks; what this table keeps, null
    // while no rollback watches.
    static Kept* NoteChange(Table& table);
    // Called before a single record changes: it is kept with its place, unless the set is kept whole.
    static void NoteStep(Table& table, int index, RecordRef before, bool erased);
    // Called before the whole set is cleared, or replaced (replaced: kept only when the table has
    // changed under this rollback already, as a replaced set is not a change to undo).
    static void NoteWholeSet(Table& table, bool replaced = false);
    // Called by a table that goes away.
    static void Forget(const Table& table);

    std::vector<Kept> kept_;
    TableRollback* outer_;
};

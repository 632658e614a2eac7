#pragma once
// TableRollback: while one lives, every file table and every registered table keeps its records,
// erasures and changed marks as they were before its first change, so that a transaction the journal refused
// can be undone in memory. Only the innermost one keeps; a record is copied only once it changes (the record
// sets are shared until then). Dropping it keeps the changes.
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
    struct Kept {
        Table* table;
        std::shared_ptr<RecordSet> records;
        std::vector<RecordRef> erased;
        std::vector<RecordRef> changed;
        std::vector<RecordRef> marked;  // the records whose changed mark was set
    };
    // Called by a file table before it changes its records or marks.
    static void NoteChange(Table& table);
    // Called by a table that goes away.
    static void Forget(const Table& table);

    std::vector<Kept> kept_;
    TableRollback* outer_;
};

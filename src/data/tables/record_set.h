#pragma once
// RecordSet: the records of a table, shared by every table that holds the same records and copied
// before a change when shared (Table makes it unshared first).
#include <memory>
#include <vector>

#include "data/tables/db_record.h"

struct RecordSet {
    std::vector<RecordRef> records;
    // Set while records are in the table's key order, so that key lookups may halve the range.
    bool sorted = true;

    // The one shared empty set, sorted, which lives as long as the program.
    static const std::shared_ptr<RecordSet>& Empty();
};

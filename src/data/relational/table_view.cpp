/*
 * Builds a table over given records; with none, it returns before creating a record set.
 */
#include "data/tables/table.h"

Table::Table(std::shared_ptr<const TableDef> definition, std::vector<RecordRef> records, bool sorted)
    : Table(std::move(definition)) {
    if (records.empty()) return;
    records_ = std::make_shared<RecordSet>();
    records_->records = std::move(records);
    records_->sorted = sorted;
}

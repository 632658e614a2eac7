/*
 * Reads the day from the loaded table's first record and falls back to the data file. Both
 * functions return a day even when nothing can be read.
 */
#include "data/site/business_day.h"

#include <algorithm>

#include "data/catalogue/cash_records.h"
#include "data/files/line_format.h"
#include "data/tables/table.h"
#include "foundation/files/file_stream.h"

namespace {

constexpr const char* kBusinessDayFile = "files\\data\\orvtdata.000";
constexpr int kMaxLineBytes = 64;

}  // namespace

DayNumber CurrentBusinessDay() {
    if (const Table* table = Table::Lookup(BusinessDayRecord::kTableName)) {
        // The table's day is returned as stored; the 1970 floor applies to the file alone.
        if (const auto record = table->GetAt<BusinessDayRecord>(0)) return record->data;
    }
    return ReadBusinessDayFile();
}

DayNumber ReadBusinessDayFile() {
    FileStream file(kBusinessDayFile, FileMode::Read, kShareRetry);
    if (!file.IsOpen()) return kDayOf1970;
    const std::optional<String> line = file.ReadLine(kMaxLineBytes);
    if (!line) return kDayOf1970;
    std::string_view text = line->View();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    // The definition is built here because the table itself may not be loaded; it gives LineFormat
    // the fields to decode.
    const TableDef definition(BusinessDayRecord::kTableName, FieldsOf<BusinessDayRecord>());
    BusinessDayRecord record;
    LineFormat(definition).ReadLine(text, &record);
    return std::max(record.data, kDayOf1970);
}

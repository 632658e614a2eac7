/*
 * Keeps one mask for document series in the typed-parameter table and builds series from it. The
 * mask is read from the table at each use, so a change counts from the next series on, and a
 * missing table, record or text leads to the default mask. The series of an existing document
 * comes from its document-hash record, or from the store zone when there is none.
 */
#include "data/params/doc_series.h"

#include <algorithm>
#include <cstring>

#include "data/catalogue/document_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"

namespace {

constexpr const char* kMaskType = "DSMK";

Table* TypedParamTable() { return Table::Lookup(TypedParamRecord::kTableName); }

String StoredMask() {
    const Table* table = TypedParamTable();
    if (!table) return {};
    const auto record = table->Get<TypedParamRecord>({kMaskType, ""});
    if (!record) return {};
    const std::string_view mask(record->description,
                                strnlen(record->description, sizeof record->description));
    return String(mask.substr(0, std::min<size_t>(mask.size(), kMaxSeriesMaskLength)));
}

}  // namespace

bool HasDocSeriesMask() { return !StoredMask().IsEmpty(); }

String GetDocSeriesMask() {
    String mask = StoredMask();
    return mask.IsEmpty() ? String(kDefaultSeriesMask) : mask;
}

void SetDocSeriesMask(std::string_view mask) {
    Table* table = TypedParamTable();
    if (!table) return;
    TypedParamRecord record;
    // Exactly the four letters are copied, without the closing zero.
    std::memcpy(record.param_type, kMaskType, 4);
    // An empty mask leaves the description empty, which StoredMask reports as no mask, so the
    // default applies again.
    mask = mask.substr(0, std::min<size_t>(mask.size(), kMaxSeriesMaskLength));
    std::memcpy(record.description, mask.data(), mask.size());
    (void)table->Put(&record, true);
    // A failed save has been reported by the file layer; the change stays in memory.
    (void)table->Save();
}

String FormatDocSeries(int employee, int area, int store) {
    return ExpandSeriesMask(GetDocSeriesMask().View(), employee, area, store);
}

// Uses the fixed default mask even when another one is stored. Employee and area are 0 because
// that mask shows the store alone.
String DefaultDocSeries() { return ExpandSeriesMask(kDefaultSeriesMask, 0, 0, GetStoreZone()); }

String DocSeriesFromTable(const Table& table, int number) {
    // Only a table with the document-hash layout can be read as one.
    if (table.RecordSize() == static_cast<int>(sizeof(DocSignRecord))) {
        if (const auto record = table.Get<DocSignRecord>({1, number})) return SeriesFromHashRecord(*record);
    }
    return DefaultDocSeries();
}

String DocSeriesForCode(int number) {
    const Table* table = Table::Lookup(DocSignRecord::kTableName);
    return table ? DocSeriesFromTable(*table, number) : DefaultDocSeries();
}

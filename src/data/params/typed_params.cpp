/*
 * Reads and writes single numeric settings in a table keyed by a fixed type and a code, looking
 * the table up afresh at each call.
 */
#include "data/params/typed_params.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"

namespace {

constexpr const char* kNumberType = "0";

}  // namespace

double GetTypedParamNumber(std::string_view code, double fallback) {
    const Table* table = Table::Lookup(TypedParamRecord::kTableName);
    if (!table) return fallback;
    // The view need not end in a zero byte, so the code goes through a std::string.
    const auto record = table->Get<TypedParamRecord>({kNumberType, std::string(code).c_str()});
    return record && !record->deleted ? record->param_value : fallback;
}

void SetTypedParamNumber(std::string_view code, double value) {
    Table* table = Table::Lookup(TypedParamRecord::kTableName);
    if (!table) return;
    TypedParamRecord record{};
    std::memcpy(record.param_type, kNumberType, 1);
    // A longer code is cut to the field, and the zeroed record fills out a shorter one.
    std::memcpy(record.code, code.data(), std::min(code.size(), sizeof record.code));
    record.param_value = value;
    record.changed = 1;
    (void)table->Put(&record, true);
    // A failed save has been reported by the file layer; the value stays in memory.
    (void)table->Save();
}

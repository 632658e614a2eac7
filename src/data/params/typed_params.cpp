#include "data/params/typed_params.h"

#include <string>

#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"

namespace {

constexpr const char* kNumberType = "0";

}  // namespace

double GetTypedParamNumber(std::string_view code, double fallback) {
    const Table* table = Table::Lookup(TypedParamRecord::kTableName);
    if (!table) return fallback;
    const auto record = table->Get<TypedParamRecord>({kNumberType, std::string(code).c_str()});
    return record && !record->deleted ? record->param_value : fallback;
}

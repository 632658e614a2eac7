/*
 * Answers questions about the site's setup from its tables: options of a local, the origin of a
 * device, and what is barred where. Each call looks its table up again and keeps no state. Options
 * and exclusions are found by full key, while origins need a scan because membership is held as a
 * list in text.
 */
#include "data/site/site_lookups.h"

#include <cstring>
#include <string>

#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/regex/range_set.h"

namespace {

// Values of orvtexcl.ex_type and entity_type.
constexpr int kAtTerminal = 0;
constexpr int kAtLocal = 1;
constexpr int kProductEntity = 0;
constexpr int kEmployeeEntity = 1;
constexpr int kFamilyEntity = 2;
constexpr int kOperationEntity = 3;

// All six parts of the key must match. With aux and aux_type left at 0 it asks for the row that
// applies to everybody; a missing table bars nothing.
bool Excluded(const Table* exclusions, int place, int type, int entity, int entity_type, int aux = 0,
              int aux_type = 0) {
    return exclusions && exclusions->Exists({place, type, entity, entity_type, aux, aux_type});
}

}  // namespace

int GetAreaParam(int local, int number, int fallback) {
    const Table* settings = Table::Lookup(LocalSettingRecord::kTableName);
    if (!settings) return fallback;
    const auto record = settings->Get<LocalSettingRecord>({local, number});
    // A stored 0 is returned as 0; the fallback stands in only for a missing record.
    return record ? record->value : fallback;
}

int FindOrigin(OriginKind kind, int number) {
    const Table* params = ParamTable();
    if (!params) return 0;
    const char* code = kind == OriginKind::Terminal ? "ORIGPC" : "ORIGRM";
    for (const RecordRef& ref : params->Records()) {
        ParamRecord record;
        std::memcpy(static_cast<void*>(&record), ref.Bytes(), sizeof record);
        if (std::strncmp(record.tipo, code, sizeof record.tipo) != 0) continue;
        RangeSet members;
        const std::string list(record.dscr, strnlen(record.dscr, sizeof record.dscr));
        // A list that does not parse is passed over and the scan goes on. When several lists hold
        // the number, the first record in table order wins.
        if (members.Parse(list.c_str()) && members.Contains(number)) return record.codigo;
    }
    return 0;
}

bool IsOperationExcluded(ExcludedOperation kind, int local, int terminal, int employee) {
    const Table* exclusions = Table::Lookup(ExclusionRecord::kTableName);
    const int entity = static_cast<int>(kind);
    for (const auto& [place, type] : {std::pair{terminal, kAtTerminal}, std::pair{local, kAtLocal}}) {
        if (Excluded(exclusions, place, type, entity, kOperationEntity)) return true;
        // Employee 0 means nobody in particular, so only the rows for everybody are tried.
        if (employee != 0 &&
            Excluded(exclusions, place, type, entity, kOperationEntity, employee, kEmployeeEntity))
            return true;
    }
    return false;
}

bool ProductExcluded(int product, int family, int local, int terminal) {
    const Table* exclusions = Table::Lookup(ExclusionRecord::kTableName);
    if (!exclusions) return false;
    for (const auto& [place, type] : {std::pair{local, kAtLocal}, std::pair{terminal, kAtTerminal}}) {
        // The last test uses integer division: family 1234 also checks 1200, so one row can bar a
        // whole hundred of families. A family below 100 checks family 0.
        if (Excluded(exclusions, place, type, product, kProductEntity) ||
            Excluded(exclusions, place, type, family, kFamilyEntity) ||
            Excluded(exclusions, place, type, family / 100 * 100, kFamilyEntity))
            return true;
    }
    return false;
}

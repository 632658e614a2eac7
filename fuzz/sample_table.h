#pragma once
// The small file table that the table-file and journal targets and their seeds share: code (N 6,
// key), name (C 10), price (M 7.2), day (D), paid (L) and count (E 2).
#include <memory>
#include <vector>

#include "data/tables/table_def.h"

inline std::shared_ptr<const TableDef> SampleDef() {
    auto field = [](const char* name, FieldType type, bool key, int size, int decimal) {
        FieldDef def;
        def.SetName(name);
        def.type = type;
        def.primary_key = key;
        def.size = static_cast<int16_t>(size);
        def.decimal = static_cast<int16_t>(decimal);
        def.DeriveMemoryType();
        return def;
    };
    std::vector<FieldDef> fields{
        field("code", FieldType::Number, true, 6, 0),   field("name", FieldType::Text, false, 10, 0),
        field("price", FieldType::Money, false, 7, 2),  field("day", FieldType::Date, false, 10, 0),
        field("paid", FieldType::Logical, false, 1, 0), field("count", FieldType::Extended, false, 2, 0)};
    TableDef::LayOutDerived(fields);
    return std::make_shared<const TableDef>("files.data.sample", std::move(fields));
}

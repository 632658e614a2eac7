#include "data/tables/field_def.h"

#include <algorithm>

FieldDef::FieldDef(const FieldSpec& spec)
    : type(spec.type),
      primary_key(spec.primary_key),
      size(spec.size),
      decimal(spec.decimal),
      offset(spec.offset) {
    SetName(FieldNameOfMember(spec.name));
    if (spec.relation.table) foreign_table = spec.relation.table;
    if (spec.relation.field) foreign_field = spec.relation.field;
    if (spec.relation.on_field) on_field = spec.relation.on_field;
    if (spec.relation.on_value) on_value = spec.relation.on_value;
    DeriveMemoryType();
}

void FieldDef::SetName(std::string_view text) {
    name = String(text.substr(0, std::min<size_t>(text.size(), kMaxNameLength)));
}

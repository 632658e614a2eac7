/*
 * Builds field definitions from a constant declaration or from a node of a table description, and
 * writes a definition back to such a node. The constructor and FromNode both end by deriving the
 * memory type, because it follows from type and decimals and is not part of either source.
 * WriteNode leaves it and the offset out, so a reader has to lay the fields out again.
 */
#include "data/tables/field_def.h"

#include <algorithm>

FieldDef::FieldDef(const FieldSpec& spec)
    : type(spec.type),
      primary_key(spec.primary_key),
      size(spec.size),
      decimal(spec.decimal),
      offset(spec.offset) {
    SetName(FieldNameOfMember(spec.name));
    // Null pointers are skipped, so the strings stay empty; HasRelation tests for an empty
    // foreign_table.
    if (spec.relation.table) foreign_table = spec.relation.table;
    if (spec.relation.field) foreign_field = spec.relation.field;
    if (spec.relation.on_field) on_field = spec.relation.on_field;
    if (spec.relation.on_value) on_value = spec.relation.on_value;
    DeriveMemoryType();
}

void FieldDef::SetName(std::string_view text) {
    name = String(text.substr(0, std::min<size_t>(text.size(), kMaxNameLength)));
}

FieldDef FieldDef::FromNode(const XmlNode& node) {
    FieldDef field;
    field.SetName(node.Name().View());
    const String type = node.GetText("type", "");
    // The letter is not checked. A missing type becomes '\0', which DeriveMemoryType treats like
    // any unlisted letter: an integer without decimals, a double with them.
    field.type = static_cast<FieldType>(type.IsEmpty() ? '\0' : type[0]);
    field.primary_key = node.GetInt("primary_key", 0) != 0;
    field.size = static_cast<int16_t>(node.GetInt("size", 0));
    field.decimal = static_cast<int16_t>(node.GetInt("decimal", 0));
    if (const XmlNode* foreign = node.Find("foreign")) {
        field.foreign_table = foreign->GetText("table", "");
        field.foreign_field = foreign->GetText("field", "");
        field.on_field = foreign->GetText("on_field", "");
        field.on_value = foreign->GetText("on_value", "");
    }
    // Has to come after type and decimal are read: 'N' with decimal 2 gives Double, with 0
    // Integer.
    field.DeriveMemoryType();
    return field;
}

void FieldDef::WriteNode(XmlNode& node) const {
    node.SetName(name);
    const char type_text[2] = {static_cast<char>(type), '\0'};
    node.AddText("type", type_text);
    if (primary_key) node.AddInt("primary_key", 1);
    node.AddInt("size", size);
    if (decimal != 0) node.AddInt("decimal", decimal);
    if (!HasRelation()) return;
    XmlNode* foreign = node.AddElement("foreign");
    foreign->AddText("table", foreign_table.CStr());
    foreign->AddText("field", foreign_field.CStr());
    if (!on_field.IsEmpty()) foreign->AddText("on_field", on_field.CStr());
    if (!on_value.IsEmpty()) foreign->AddText("on_value", on_value.CStr());
}

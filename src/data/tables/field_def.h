#pragma once
// FieldDef describes one field of a table: its name, file type, key membership, width, decimals,
// place in the record and an optional relation to a field of another table. An ordered array of
// them describes a table (see TableDef). FieldSpec is the same description as constant data, the
// form in which the catalogue declares its tables.
#include <cstdint>
#include <memory>
#include <string_view>

#include "data/tables/field_type.h"
#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"

// The program of a calculated field. Its form belongs to the calculated-field compiler; a
// definition holds programs only through FieldDef::program.
class RpnProgram;

// A relation: the field's value is the value of foreign_field in table foreign_table, in the record
// whose on_field holds on_value when on_field is given. Names are those under which the foreign
// table is registered (aliases included). Null pointers mean none.
struct FieldRelation {
    const char* table = nullptr;
    const char* field = nullptr;
    const char* on_field = nullptr;
    const char* on_value = nullptr;
};

inline constexpr FieldRelation kNoRelation{};
inline constexpr bool kKey = true;
inline constexpr bool kData = false;
constexpr FieldRelation Refers(const char* table, const char* field, const char* on_field = nullptr,
                               const char* on_value = nullptr) {
    return FieldRelation{table, field, on_field, on_value};
}

// One field as constant data. offset is the byte offset in the record; meaning is the one-line
// description that the data dictionary shows.
struct FieldSpec {
    std::string_view name;
    FieldType type;
    bool primary_key;
    int16_t size;
    int16_t decimal;
    int32_t offset;
    FieldRelation relation;
    const char* meaning;
};

// The field name of a record member: a member named after a C++ keyword carries a trailing '_'
// (class_), which the field name drops.
constexpr std::string_view FieldNameOfMember(std::string_view member) {
    return member.ends_with('_') ? member.substr(0, member.size() - 1) : member;
}

struct FieldDef {
    static constexpr int kMaxNameLength = 91;

    String name;  // at most kMaxNameLength bytes; derived tables use "table.field" names
    FieldType type = FieldType::Text;
    bool primary_key = false;
    int16_t size = 0;      // width in the file; with decimals, the width of the integer part
    int16_t decimal = 0;   // number of decimals, 0 for none
    int32_t offset = 0;    // byte offset in the record; negative for a calculated field
    String foreign_table;  // empty when the field has no relation
    String foreign_field;
    String on_field;  // empty when the relation has no condition
    String on_value;
    MemoryType memory_type = MemoryType::Text;
    // A calculated field's program, shared by the copies of the definition (programs never change
    // once compiled); null for a stored field.
    std::shared_ptr<const RpnProgram> program;

    FieldDef() = default;
    // The field of a constant declaration, with its memory type derived.
    explicit FieldDef(const FieldSpec& spec);

    // The field described by a node of a table description: the node's name is the field name,
    // its children "type" (the file type letter), "primary_key" (1 for a key field), "size",
    // "decimal" and, for a relation, an element "foreign" holding "table", "field", "on_field" and
    // "on_value". Missing children read as 0 or empty; the offset is 0 until the caller lays the
    // fields out.
    static FieldDef FromNode(const XmlNode& node);
    // Names node after the field and adds the children that FromNode reads; "primary_key",
    // "decimal" and "foreign" only when they are not 0 or empty.
    void WriteNode(XmlNode& node) const;

    // Sets the name, cut to kMaxNameLength bytes.
    void SetName(std::string_view text);
    void DeriveMemoryType() { memory_type = ::DeriveMemoryType(type, decimal); }
    bool IsStored() const { return memory_type != MemoryType::Calculated; }
    bool HasRelation() const { return !foreign_table.IsEmpty(); }
    // Bytes the value takes in a record; 0 for a calculated field.
    int MemorySize() const { return MemoryTypeSize(memory_type, size); }
    // Characters the value takes in a table file line.
    int TextWidth() const { return FileTextWidth(type, size, decimal); }
};

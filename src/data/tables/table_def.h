#pragma once
// TableDef: the definition of a table: its name, its ordered fields, which of them form the key,
// the size of one record in memory and the order of records by key. Tables share one definition
// through a std::shared_ptr<const TableDef> and copy it before changing it, so a shared definition
// never changes in place.
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "data/tables/field_def.h"
#include "foundation/text/string.h"

// How a definition orders two records by key; chosen from the key fields when it is built.
enum class KeyOrder : uint8_t {
    None,            // no key fields: all records compare equal
    LeadingInt,      // one integer key, field 0
    LeadingIntPair,  // integer keys on fields 0 and 1
    LeadingText,     // one text key, field 0
    Integers,        // integer keys elsewhere, in key order
    General,         // mixed types, field by field
};

class TableDef {
  public:
    static constexpr int kMaxKeyFields = 16;
    static constexpr int kMaxNameLength = 63;

    // The empty definition: no fields, no name, no keys.
    TableDef();
    // A definition of the fields (memory types are derived here), named by SetName when name is not
    // empty. More than kMaxKeyFields key fields stop the program ("Erro interno: too many primary
    // key fields").
    TableDef(std::string_view name, std::vector<FieldDef> fields);
    // The same for a view over the records of another definition: the record size is at least
    // minimum_record_size, so that the bytes its fields and programs read stay inside the record.
    TableDef(std::string_view name, std::vector<FieldDef> fields, int minimum_record_size);
    // The definition of constant field declarations, with their offsets as declared.
    TableDef(std::string_view name, std::span<const FieldSpec> specs);

    // The one shared empty definition, which lives as long as the program.
    static const std::shared_ptr<const TableDef>& Empty();

    // Lays out the fields of a derived table: offsets in field order from 0, every field that is
    // not text starting at a multiple of 4, calculated fields taking no storage (offset -1).
    static void LayOutDerived(std::span<FieldDef> fields);

    const String& Name() const { return name_; }
    // A name without '.' becomes "files.data." and the name; one with '.' is kept as it is; at
    // most kMaxNameLength bytes are kept.
    void SetName(std::string_view name);

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    std::span<const FieldDef> Fields() const { return fields_; }
    // Field index, or null when index is outside 0 .. FieldCount() - 1.
    const FieldDef* FieldAt(int index) const;
    // The field's name, "" when there is no such field.
    String FieldName(int index) const;
    // The part of the field's name after its last '.', the whole name without one, "" when there is
    // no such field.
    String FieldShortName(int index) const;
    // Renames a field (cut to FieldDef::kMaxNameLength); false when there is no such field.
    [[nodiscard]] bool RenameField(int index, std::string_view name);

    // The first field whose name, or the part of it after any of its '.', equals name without
    // regard to case: so "CODG" finds "files.data.orvtmart.codg". nullopt when none.
    std::optional<int> FindField(std::string_view name) const;
    // The first field whose whole name equals name byte for byte, else without regard to case.
    std::optional<int> FindFieldExact(std::string_view name) const;
    // FindField for the relational operator named operation; when it fails it queues one
    // "Database" message listing the fields (all of them for up to 9 fields, else those that sound
    // like name).
    std::optional<int> FieldIndexOrReport(const char* operation, std::string_view name) const;
    // The offset of the named field; an unknown name queues "Field name not found:\%s" and gives
    // 0, the offset of the first field.
    int FieldOffset(std::string_view name) const;

    int KeyCount() const { return static_cast<int>(key_fields_.size()); }
    // Indexes of the key fields, ascending.
    std::span<const int> KeyFields() const { return key_fields_; }
    int RecordSize() const { return record_size_; }
    KeyOrder Order() const { return key_order_; }
    // Orders two records (RecordSize() bytes each) by key: integers by value, texts by byte value,
    // doubles equal within 1e-6.
    std::weak_ordering CompareKeys(const void* a, const void* b) const;
    // The bytes from the start of a record that CompareKeys reads: up to the end of the last stored
    // key field, 0 without keys. A record cut to them orders as the whole record does.
    int KeyExtent() const { return key_extent_; }

    // Structure comparisons with a field array of the same count. Same memory types, and for texts
    // the same size; HasSameLayout also asks for the same offsets; HasSameFields for the same size
    // and decimals of every field as well.
    bool HasSameTypes(std::span<const FieldDef> fields) const;
    bool HasSameLayout(std::span<const FieldDef> fields) const;
    bool HasSameFields(std::span<const FieldDef> fields) const;

  private:
    void Build(int minimum_record_size = 0);
    std::weak_ordering CompareGeneral(const uint8_t* a, const uint8_t* b) const;
    std::weak_ordering CompareIntegers(const uint8_t* a, const uint8_t* b) const;

    String name_;
    std::vector<FieldDef> fields_;
    std::vector<int> key_fields_;
    int record_size_ = 0;
    int key_extent_ = 0;
    KeyOrder key_order_ = KeyOrder::None;
};

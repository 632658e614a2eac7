// UNION, UNITE and CAST.
#include <algorithm>

#include "data/relational/derived_fields.h"
#include "data/relational/record_copy.h"
#include "data/tables/table.h"
#include "foundation/messages/message_queue.h"

namespace {

constexpr int kMaxUnitedTables = 256;

// Lets an operator report and leave in one return statement; the caller receives a
// default-constructed table.
Table Refuse(const char* message) {
    QueueError(ErrorType::Database, message);
    return Table();
}

// Lets a calculated column be compared by the kind of value it gives, a double, so that the type
// check in Union does not reject it for its memory type alone.
MemoryType ComparedType(const FieldDef& field) {
    return field.memory_type == MemoryType::Calculated ? MemoryType::Double : field.memory_type;
}

// Every record of from converted field by field into a new record of shape.
void ConvertInto(const Table& from, const Table& shape, int first_field, std::vector<RecordRef>& out) {
    // Field i of from goes to field first_field + i of shape, so shape needs at least first_field
    // + from.FieldCount() fields. Names play no part. Records are appended to out, which lets
    // Union call this once for each table.
    for (const RecordRef& record : from.Records()) {
        RecordRef converted = RecordRef::Make(nullptr, shape.RecordSize());
        converted->SetChanged(true);
        for (int i = 0; i < from.FieldCount(); ++i)
            CopyFieldInto(from, record.Bytes(), i, shape, converted->Bytes(), first_field + i);
        out.push_back(std::move(converted));
    }
}

// The stable sort keeps records with equal keys in the order they came in, and none is dropped.
// Without key fields the order stays as given.
Table InKeyOrder(const Table& shape, std::vector<RecordRef> records) {
    const TableDef& def = shape.Definition();
    if (def.KeyCount() > 0)
        std::stable_sort(records.begin(), records.end(), [&def](const RecordRef& a, const RecordRef& b) {
            return def.CompareKeys(a.Bytes(), b.Bytes()) < 0;
        });
    return Table(shape.SharedDefinition(), std::move(records), true);
}

}  // namespace

// Appends the records of other behind those of this table, pairing columns by position; names are
// not compared and the result takes this table's. Duplicates are kept. Tables with the same layout
// are joined without touching a field, others are converted into a common shape.
Table Table::Union(const Table& other) const {
    if (FieldCount() != other.FieldCount()) return Refuse("UNION: Tables have different field counts");
    const std::span<const FieldDef> a = Definition().Fields();
    const std::span<const FieldDef> b = other.Definition().Fields();
    bool same_layout = true;
    for (int i = 0; i < FieldCount(); ++i) {
        const MemoryType x = ComparedType(a[i]), y = ComparedType(b[i]);
        const bool numbers = (x == MemoryType::Integer && y == MemoryType::Double) ||
                             (x == MemoryType::Double && y == MemoryType::Integer);
        if (x != y && !numbers) return Refuse("UNION: Tables have different field types");
        // Text columns must have equal sizes; unlike numbers, they are not widened to fit each
        // other.
        if (x == MemoryType::Text && a[i].size != b[i].size)
            return Refuse("UNION: Tables have different field types");
        // Records of both tables may stand under one definition only if each field has the same
        // memory type, offset and program. One difference sends all records through conversion.
        if (a[i].memory_type != b[i].memory_type || a[i].offset != b[i].offset ||
            a[i].program != b[i].program)
            same_layout = false;
    }
    if (same_layout) {
        std::vector<RecordRef> records(Records().begin(), Records().end());
        records.insert(records.end(), other.Records().begin(), other.Records().end());
        // Keeps this table's definition with its key fields, though the records are simply
        // concatenated: they are not sorted, and a key found in both tables appears twice.
        return Table(definition_, std::move(records), false);
    }
    // Reached only when the layouts differ. ComparedType let a calculated column pass as a double,
    // but here it may meet only another calculated column, possibly with a different program.
    for (int i = 0; i < FieldCount(); ++i) {
        const bool calculated_meets_double =
            (a[i].memory_type == MemoryType::Calculated) != (b[i].memory_type == MemoryType::Calculated);
        if (calculated_meets_double) return Refuse("UNION: Tables have incompatible field types");
    }
    std::vector<FieldDef> fields;
    for (int i = 0; i < FieldCount(); ++i) {
        FieldDef field = a[i];
        // Two calculated columns become a stored number that holds the computed values, so the
        // program is dropped.
        if (field.type == FieldType::Calculated) {
            field.type = FieldType::Number;
            field.size = 16;
            field.decimal = 2;
            field.program.reset();
        } else {
            // The larger decimals, so an integer column meeting a double column becomes a double.
            field.decimal = std::max(a[i].decimal, b[i].decimal);
        }
        // The joined records may repeat a key, so the converted result has no key fields.
        field.primary_key = false;
        // Must follow the changes to type and decimals: with 0 decimals on one side and 2 on the
        // other, the field now has 2 and its memory type has to be derived again. The layout below
        // in turn needs the final memory types.
        field.DeriveMemoryType();
        fields.push_back(std::move(field));
    }
    TableDef::LayOutDerived(fields);
    const Table shape(std::make_shared<const TableDef>(std::string_view(), std::move(fields)));
    std::vector<RecordRef> records;
    records.reserve(Count() + other.Count());
    ConvertInto(*this, shape, 0, records);
    ConvertInto(other, shape, 0, records);
    return Table(shape.SharedDefinition(), std::move(records), false);
}

// Puts tables side by side: row n of the result holds the fields of row n of each table, this one
// first. Rows are paired by position, not by key, which is why the counts must be equal.
Table Table::Unite(std::span<const Table* const> others) const {
    // The limit counts only the others, so 256 of them plus this table are accepted.
    if (others.size() > static_cast<size_t>(kMaxUnitedTables)) return Refuse("UNITE: Too many tables");
    // With nothing to add, the table is returned as it is, without the renaming that DerivedFields
    // would do.
    if (others.empty()) return *this;
    for (const Table* other : others) {
        if (other->Count() != Count()) return Refuse("UNITE: Tables have different sizes");
    }
    DerivedFields derived;
    // Fields are added in the order in which copy_row writes them below. The two orders must stay
    // the same, because place is a running index into this list.
    for (const FieldDef& field : Definition().Fields()) derived.Add(Definition(), field);
    for (const Table* other : others) {
        for (const FieldDef& field : other->Definition().Fields()) derived.Add(other->Definition(), field);
    }
    const Table shape(derived.Build());
    std::vector<RecordRef> records;
    records.reserve(Count());
    for (int row = 0; row < Count(); ++row) {
        RecordRef united = RecordRef::Make(nullptr, shape.RecordSize());
        united->SetChanged(true);
        int place = 0;
        auto copy_row = [&](const Table& from) {
            for (int i = 0; i < from.FieldCount(); ++i)
                CopyFieldInto(from, from.RecordAt(row), i, shape, united->Bytes(), place + i);
            // With 3 fields here and 2 in the first other table, place goes 0, 3, 5, so that
            // table's second field lands at index 4.
            place += from.FieldCount();
        };
        copy_row(*this);
        for (const Table* other : others) copy_row(*other);
        records.push_back(std::move(united));
    }
    // Sorting comes last, since the rows had to be paired in their original order.
    return InKeyOrder(shape, std::move(records));
}

// Gives this table's records the fields of model, matched by position. The model supplies names,
// types, offsets and keys; its records are not used.
Table Table::Cast(const Table& model) const {
    if (FieldCount() != model.FieldCount()) return Refuse("CAST: Tables have diferent field counts");
    for (const FieldDef& field : model.Definition().Fields()) {
        // Each target field must be able to store a converted value. Calculated fields in this
        // table are no obstacle, only those in the model.
        if (field.memory_type == MemoryType::Calculated)
            return Refuse("CAST: can not cast to calculated fields");
    }
    std::vector<FieldDef> fields(model.Definition().Fields().begin(), model.Definition().Fields().end());
    const Table shape(std::make_shared<const TableDef>(std::string_view(), std::move(fields)));
    std::vector<RecordRef> records;
    records.reserve(Count());
    ConvertInto(*this, shape, 0, records);
    // The model's key may differ from this table's, so the records are sorted anew; records whose
    // keys become equal are all kept.
    return InKeyOrder(shape, std::move(records));
}

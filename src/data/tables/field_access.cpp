// Typed field access. A field's stored kind follows from its types: file type D is a day, memory
// type S a text of size + 1 bytes, D a double, I an integer, and a calculated field a double
// computed by its program. Reading converts the stored kind into the requested one and writing the
// given kind into the stored one, both with ConvertValue; a text written into a field is cut to its
// width, whatever it was converted from.
#include <cstring>

#include "data/rpn/rpn_program.h"
#include "data/tables/table.h"

namespace {

// The date test must come first: a day is held in an integer, so the memory type alone would make
// it a plain number. Calculated fields fall to the default and count as doubles.
ValueKind StoredKind(const FieldDef& field) {
    if (field.type == FieldType::Date) return ValueKind::Day;
    switch (field.memory_type) {
        case MemoryType::Text:
            return ValueKind::Text;
        case MemoryType::Integer:
            return ValueKind::Integer;
        default:
            return ValueKind::Double;
    }
}

// Reads the field in its own kind, without converting it to what the caller wants. Numbers are
// copied out with memcpy, so the field's offset need not suit the alignment of the type.
FieldValue ReadStored(const FieldDef& field, const uint8_t* record, int record_size) {
    const uint8_t* at = record + field.offset;
    switch (field.memory_type) {
        case MemoryType::Text: {
            const char* text = reinterpret_cast<const char*>(at);
            // The length is bounded by the field's memory, so a text without a terminator does not
            // run into the next field.
            return FieldValue(std::string_view(text, strnlen(text, field.MemorySize())));
        }
        case MemoryType::Integer: {
            int32_t value;
            std::memcpy(&value, at, sizeof value);
            // Both kinds share the same four bytes; tagging the value as a day lets ConvertValue
            // treat it as a date later.
            return field.type == FieldType::Date ? FieldValue::Day(value) : FieldValue(value);
        }
        case MemoryType::Double: {
            double value;
            std::memcpy(&value, at, sizeof value);
            return FieldValue(value);
        }
        case MemoryType::Calculated:
            // A calculated field without a program leaves the switch and reads as 0.0.
            if (!field.program) break;
            return FieldValue(EvaluateProgram({record, static_cast<size_t>(record_size)}, *field.program));
    }
    return FieldValue(0.0);
}

// Converts the value to the field's own kind and overwrites its bytes in the record. The caller
// has to pass a valid record and a definition that belongs to it, as nothing is checked here.
void WriteStored(const FieldDef& field, uint8_t* record, const FieldValue& value) {
    uint8_t* at = record + field.offset;
    switch (field.memory_type) {
        case MemoryType::Text: {
            const String text = ConvertValue(value, ValueKind::Text, field.size).Text();
            // Clearing the whole field first removes the tail of a longer old text: writing "HI"
            // over "HELLO" must not leave "HILLO". The copy stops at field.size, one byte short of
            // the memory, so the last zero stays as terminator.
            std::memset(at, 0, field.MemorySize());
            std::memcpy(at, text.Data(), std::min<int>(text.Length(), field.size));
            break;
        }
        case MemoryType::Integer: {
            // StoredKind rather than plain Integer, so that a value written to a date field is
            // converted as a day.
            const int32_t stored = ConvertValue(value, StoredKind(field)).Integer();
            std::memcpy(at, &stored, sizeof stored);
            break;
        }
        case MemoryType::Double: {
            const double stored = ConvertValue(value, ValueKind::Double).Double();
            std::memcpy(at, &stored, sizeof stored);
            break;
        }
        // There are no bytes to write: the value is computed at each read.
        case MemoryType::Calculated:
            break;
    }
}

// The value for a read that has no field or no record, in the kind asked for, so the typed getters
// can unwrap it without a check of their own.
FieldValue Empty(ValueKind kind) {
    switch (kind) {
        case ValueKind::Double:
            return FieldValue(0.0);
        case ValueKind::Text:
            return FieldValue("");
        case ValueKind::Day:
            return FieldValue::Day(0);
        default:
            return FieldValue(0);
    }
}

}  // namespace

// The typed getters all end here. The field is read in its stored kind first and converted second,
// so any field can be asked for in any kind. A bad field index or a null record gives the empty
// value instead of failing.
FieldValue Table::GetFieldAs(const void* record, int field, ValueKind kind, int text_size) const {
    const FieldDef* definition = FieldAt(field);
    if (!definition || !record) return Empty(kind);
    const FieldValue stored = ReadStored(*definition, static_cast<const uint8_t*>(record), RecordSize());
    if (kind != ValueKind::Text) return ConvertValue(stored, kind);
    // text_size counts the terminator: 11 gives a limit of 10 characters, just enough for a whole
    // day.
    const int limit = text_size > 0 ? text_size - 1 : 0;
    // A day needs its whole "yyyy-mm-dd" or nothing.
    if (stored.Kind() == ValueKind::Day && text_size > 0 && text_size < 11) return FieldValue("");
    return ConvertValue(stored, ValueKind::Text, limit);
}

// The typed setters all end here. It changes the caller's record buffer and not the table, which
// is why it can be const. A bad index, a null record or a field that is not stored leaves the
// buffer untouched.
void Table::SetFieldAs(void* record, int field, const FieldValue& value) const {
    const FieldDef* definition = FieldAt(field);
    if (!definition || !record || !definition->IsStored()) return;
    WriteStored(*definition, static_cast<uint8_t*>(record), value);
}

int32_t Table::GetInt(const void* record, int field) const {
    return GetFieldAs(record, field, ValueKind::Integer).Integer();
}

double Table::GetDouble(const void* record, int field) const {
    return GetFieldAs(record, field, ValueKind::Double).Double();
}

// A day travels as a day number in the value's integer, hence Integer() on a value of kind Day.
DayNumber Table::GetDay(const void* record, int field) const {
    return GetFieldAs(record, field, ValueKind::Day).Integer();
}

String Table::GetText(const void* record, int field, int size) const {
    return GetFieldAs(record, field, ValueKind::Text, size).Text();
}

// An unknown name gives 0, which the caller cannot tell from a stored 0; FindField tells them
// apart.
int32_t Table::GetIntByName(const void* record, std::string_view name) const {
    const std::optional<int> field = FindField(name);
    return field ? GetInt(record, *field) : 0;
}

double Table::GetDoubleByName(const void* record, std::string_view name) const {
    const std::optional<int> field = FindField(name);
    return field ? GetDouble(record, *field) : 0.0;
}

DayNumber Table::GetDayByName(const void* record, std::string_view name) const {
    const std::optional<int> field = FindField(name);
    // An unknown name gives kDayOf1970, while a null record with a known name goes through Empty
    // and gives day 0.
    return field ? GetDay(record, *field) : kDayOf1970;
}

// Gives a text field with size 0 and leaves its length to the field, while a number or day is
// converted within 32 bytes, terminator included, which also holds a whole day.
String Table::GetStringByName(const void* record, std::string_view name) const {
    constexpr int kConvertedSize = 32;
    const std::optional<int> field = FindField(name);
    if (!field) return String();
    // FieldAt can be dereferenced without a check because the index has just come from FindField.
    const bool text = FieldAt(*field)->memory_type == MemoryType::Text;
    return GetText(record, *field, text ? 0 : kConvertedSize);
}

// Here the caller's size applies to every kind of field, so a day asked for with a size of 1 to 10
// comes back empty.
String Table::GetTextByName(const void* record, std::string_view name, int size) const {
    const std::optional<int> field = FindField(name);
    return field ? GetText(record, *field, size) : String();
}

// The First getters test for an empty table before they ask for record 0, and give the same empty
// value as for an unknown name.
int32_t Table::FirstInt(std::string_view name) const {
    return IsEmpty() ? 0 : GetIntByName(RecordAt(0), name);
}

double Table::FirstDouble(std::string_view name) const {
    return IsEmpty() ? 0.0 : GetDoubleByName(RecordAt(0), name);
}

String Table::FirstString(std::string_view name) const {
    return IsEmpty() ? String() : GetStringByName(RecordAt(0), name);
}

// Reads field 0 of record 0, for a table whose first value is the whole answer, so no field name
// is needed.
int32_t Table::FirstValueInt() const { return IsEmpty() ? 0 : GetInt(RecordAt(0), 0); }

double Table::FirstValueDouble() const { return IsEmpty() ? 0.0 : GetDouble(RecordAt(0), 0); }

// The setter's type describes the value given and not the field: an integer set on a text field is
// stored as text.
void Table::SetInt(void* record, int field, int32_t value) const {
    SetFieldAs(record, field, FieldValue(value));
}

void Table::SetDouble(void* record, int field, double value) const {
    SetFieldAs(record, field, FieldValue(value));
}

void Table::SetDay(void* record, int field, DayNumber day) const {
    SetFieldAs(record, field, FieldValue::Day(day));
}

// A text longer than the field is cut without notice.
void Table::SetText(void* record, int field, std::string_view text) const {
    SetFieldAs(record, field, FieldValue(text));
}

// Done means that the name was found. SetFieldAs still writes nothing when the record is null or
// the field is not stored.
FieldSet Table::SetIntByName(void* record, std::string_view name, int32_t value) const {
    const std::optional<int> field = FindField(name);
    if (!field) return FieldSet::UnknownField;
    SetInt(record, *field, value);
    return FieldSet::Done;
}

FieldSet Table::SetDoubleByName(void* record, std::string_view name, double value) const {
    const std::optional<int> field = FindField(name);
    if (!field) return FieldSet::UnknownField;
    SetDouble(record, *field, value);
    return FieldSet::Done;
}

// The day is converted like any other value, so the named field need not be a date.
FieldSet Table::SetDayByName(void* record, std::string_view name, DayNumber day) const {
    const std::optional<int> field = FindField(name);
    if (!field) return FieldSet::UnknownField;
    SetDay(record, *field, day);
    return FieldSet::Done;
}

// Done is also the answer when the text was cut to the field's width.
FieldSet Table::SetTextByName(void* record, std::string_view name, std::string_view text) const {
    const std::optional<int> field = FindField(name);
    if (!field) return FieldSet::UnknownField;
    SetText(record, *field, text);
    return FieldSet::Done;
}

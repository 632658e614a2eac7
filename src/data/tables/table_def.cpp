/*
 * Turns a list of fields into a table definition and answers questions about it. The constructors
 * derive memory types, set the name and then run Build, which computes the record size, the key
 * extent and a key order from offsets already present in the fields. CompareKeys later switches on
 * that stored order, so simple keys avoid the field-by-field comparison. Name lookups share one
 * walk over the dotted parts of a name, and the structure checks build on one another, each
 * stricter than the last.
 */
#include "data/tables/table_def.h"

#include "data/tables/record_bytes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "foundation/core/memory.h"
#include "foundation/messages/message_queue.h"
#include "foundation/text/metaphone.h"

namespace {

constexpr double kDoubleTolerance = 1e-6;
// Tested before a name is appended, so a message can end past it: at 419 characters one more name
// still goes in whole.
constexpr int kReportLimit = 420;
constexpr int kFullListFieldLimit = 9;

// Comparison ends at the first terminator or after the given number of bytes, so leftovers behind
// a shorter text do not affect the order.
std::weak_ordering CompareText(const uint8_t* a, const uint8_t* b, int bytes) {
    const int result =
        std::strncmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), bytes);
    return result <=> 0;
}

// The cast to unsigned char is needed because std::toupper is undefined for negative values other
// than EOF, which a signed char above 127 would give.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

// The name and every part of it that follows a '.', longest first.
template <class Visit>
bool ForEachNamePart(std::string_view name, Visit visit) {
    // A visitor returns true to stop the walk, and that result is passed on. "a.b.c" is visited as
    // "a.b.c", "b.c" and "c"; a name ending in '.' also yields an empty part.
    if (visit(name)) return true;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '.' && visit(name.substr(i + 1))) return true;
    }
    return false;
}

}  // namespace

TableDef::TableDef() { Build(); }

TableDef::TableDef(std::string_view name, std::vector<FieldDef> fields) : fields_(std::move(fields)) {
    // Must come before Build, which reads the memory types to choose the key order.
    for (FieldDef& field : fields_) field.DeriveMemoryType();
    // An empty name is skipped because SetName would turn it into the bare prefix "files.data.".
    if (!name.empty()) SetName(name);
    Build();
}

TableDef::TableDef(std::string_view name, std::vector<FieldDef> fields, int minimum_record_size)
    : fields_(std::move(fields)) {
    for (FieldDef& field : fields_) field.DeriveMemoryType();
    if (!name.empty()) SetName(name);
    Build(minimum_record_size);
}

TableDef::TableDef(std::string_view name, std::span<const FieldSpec> specs)
    : TableDef(name, std::vector<FieldDef>(specs.begin(), specs.end())) {}

const std::shared_ptr<const TableDef>& TableDef::Empty() {
    static const std::shared_ptr<const TableDef> empty = std::make_shared<const TableDef>();
    return empty;
}

void TableDef::LayOutDerived(std::span<FieldDef> fields) {
    int offset = 0;
    for (FieldDef& field : fields) {
        if (!field.IsStored()) {
            field.offset = -1;
            continue;
        }
        // Rounds up to a multiple of 4: after a text ending at 6, an integer starts at (6 + 3) &
        // ~3 = 8. A text following a text is packed directly behind it.
        if (field.memory_type != MemoryType::Text) offset = (offset + 3) & ~3;
        field.offset = offset;
        offset += field.MemorySize();
    }
}

void TableDef::SetName(std::string_view name) {
    String full = name.find('.') == std::string_view::npos
                      ? String::Format("files.data.%.*s", static_cast<int>(name.size()), name.data())
                      : String(name);
    // The cut comes after the prefix is added, so its 11 characters count: a name without '.'
    // keeps at most 52 of its own.
    name_ = full.Mid(0, kMaxNameLength);
}

// Recomputes all that is derived from the fields. Offsets are taken as they stand, so they must be
// set beforehand.
void TableDef::Build(int minimum_record_size) {
    key_fields_.clear();
    key_extent_ = 0;
    int end = 0;
    for (int i = 0; i < FieldCount(); ++i) {
        const FieldDef& field = fields_[i];
        if (field.primary_key) {
            if (KeyCount() == kMaxKeyFields) CriticalError("Erro interno: too many primary key fields");
            key_fields_.push_back(i);
            // A key field without storage still counts as a key but adds no bytes to the extent.
            if (field.IsStored()) key_extent_ = std::max(key_extent_, field.offset + field.MemorySize());
        }
        if (field.IsStored()) end = std::max(end, field.offset + field.MemorySize());
    }
    // Uses the furthest end, as fields need not be in offset order, and rounds up to 4: an end of
    // 10 gives 12, and with a minimum of 14 it gives 16.
    record_size_ = (std::max(end, minimum_record_size) + 3) & ~3;

    auto memory_type = [this](int key) { return fields_[key_fields_[key]].memory_type; };
    const bool all_integers = std::all_of(key_fields_.begin(), key_fields_.end(), [this](int i) {
        return fields_[i].memory_type == MemoryType::Integer;
    });
    // The empty case comes first because the later tests read key_fields_[0] and all_integers is
    // true for an empty list. Special forms precede the general ones they also satisfy: integer
    // keys on fields 0 and 1 give LeadingIntPair, on fields 0 and 2 Integers, and a single text
    // key on field 1 gives General.
    if (key_fields_.empty()) {
        key_order_ = KeyOrder::None;
    } else if (key_fields_[0] == 0 && memory_type(0) == MemoryType::Integer && KeyCount() == 1) {
        key_order_ = KeyOrder::LeadingInt;
    } else if (key_fields_[0] == 0 && memory_type(0) == MemoryType::Integer && KeyCount() == 2 &&
               key_fields_[1] == 1 && memory_type(1) == MemoryType::Integer) {
        key_order_ = KeyOrder::LeadingIntPair;
    } else if (KeyCount() == 1 && key_fields_[0] == 0 && memory_type(0) == MemoryType::Text) {
        key_order_ = KeyOrder::LeadingText;
    } else if (all_integers) {
        key_order_ = KeyOrder::Integers;
    } else {
        key_order_ = KeyOrder::General;
    }
}

const FieldDef* TableDef::FieldAt(int index) const {
    return index >= 0 && index < FieldCount() ? &fields_[index] : nullptr;
}

String TableDef::FieldName(int index) const {
    const FieldDef* field = FieldAt(index);
    return field ? field->name : String();
}

String TableDef::FieldShortName(int index) const {
    const FieldDef* field = FieldAt(index);
    if (!field) return String();
    const std::string_view name = field->name.View();
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? field->name : String(name.substr(dot + 1));
}

bool TableDef::RenameField(int index, std::string_view name) {
    if (!FieldAt(index)) return false;
    // No rebuild is needed, since names play no part in sizes, offsets or key order.
    fields_[index].SetName(name);
    return true;
}

std::optional<int> TableDef::FindField(std::string_view name) const {
    // Handled apart because name[0] below needs a character. An empty name matches a field with an
    // empty name or one ending in '.'.
    if (name.empty()) {
        for (int i = 0; i < FieldCount(); ++i) {
            if (ForEachNamePart(fields_[i].name.View(), [](std::string_view part) { return part.empty(); }))
                return i;
        }
        return std::nullopt;
    }
    const char first = Upper(name[0]);
    // Field order outranks the length of the match: with fields "x.codg" and "codg", looking for
    // "codg" gives 0.
    for (int i = 0; i < FieldCount(); ++i) {
        const bool found = ForEachNamePart(fields_[i].name.View(), [&](std::string_view part) {
            return !part.empty() && Upper(part[0]) == first && EqualsNoCase(part, name);
        });
        if (found) return i;
    }
    return std::nullopt;
}

std::optional<int> TableDef::FindFieldExact(std::string_view name) const {
    // A full pass for the exact spelling runs first, so with fields "Codg" and "codg" the name
    // "codg" gives 1, not 0.
    for (int i = 0; i < FieldCount(); ++i) {
        if (fields_[i].name.View() == name) return i;
    }
    for (int i = 0; i < FieldCount(); ++i) {
        if (EqualsNoCase(fields_[i].name.View(), name)) return i;
    }
    return std::nullopt;
}

std::optional<int> TableDef::FieldIndexOrReport(const char* operation, std::string_view name) const {
    if (std::optional<int> index = FindField(name)) return index;

    const bool list_all = FieldCount() <= kFullListFieldLimit;
    const int name_length = static_cast<int>(name.size());
    String message = list_all
                         ? String::Format("%s: Unknown field '%.*s'. Fields available:", operation,
                                          name_length, name.data())
                         : String::Format("%s: Unknown field '%.*s'. Similar fields available:", operation,
                                          name_length, name.data());
    // The sound key is computed only when the list is filtered, from 10 fields on.
    const String wanted_key = list_all ? String() : Metaphone(name, 128);
    for (const FieldDef& field : fields_) {
        // The visitor returns true only at the length limit, so one field can add several entries:
        // "a.b" in a full list adds "|a.b|b".
        const bool full = ForEachNamePart(field.name.View(), [&](std::string_view part) {
            if (message.Length() >= kReportLimit) return true;
            if (list_all || Metaphone(part, 128) == wanted_key)
                message.AppendFormat("|%.*s", static_cast<int>(part.size()), part.data());
            return false;
        });
        if (full) break;
    }
    QueueError(ErrorType::Database, message.CStr());
    return std::nullopt;
}

int TableDef::FieldOffset(std::string_view name) const {
    // A field that LayOutDerived left without storage gives -1 here, which is not a position in
    // the record.
    if (std::optional<int> index = FindField(name)) return fields_[*index].offset;
    QueueError(
        ErrorType::Database,
        String::Format("Field name not found:\\%.*s", static_cast<int>(name.size()), name.data()).CStr());
    return 0;
}

std::weak_ordering TableDef::CompareIntegers(const uint8_t* a, const uint8_t* b) const {
    // The first key that differs decides, so (3, 9) comes before (4, 1).
    for (int key : key_fields_) {
        const int offset = fields_[key].offset;
        if (auto order = IntAt(a, offset) <=> IntAt(b, offset); order != 0) return order;
    }
    return std::weak_ordering::equivalent;
}

std::weak_ordering TableDef::CompareGeneral(const uint8_t* a, const uint8_t* b) const {
    for (int key : key_fields_) {
        const FieldDef& field = fields_[key];
        std::weak_ordering order = std::weak_ordering::equivalent;
        switch (field.memory_type) {
            case MemoryType::Double: {
                const double x = DoubleAt(a, field.offset);
                const double y = DoubleAt(b, field.offset);
                // Values 1.0 and 1.0000005 count as equal and leave the decision to the next key;
                // 1.0 and 1.00001 do not.
                if (std::fabs(x - y) > kDoubleTolerance)
                    order = x < y ? std::weak_ordering::less : std::weak_ordering::greater;
                break;
            }
            case MemoryType::Text:
                order = CompareText(a + field.offset, b + field.offset, field.size + 1);
                break;
            case MemoryType::Calculated:
                break;  // no storage to compare
            // Every memory type not named above is read as an integer, so a new type with other
            // storage needs its own case.
            default:
                order = IntAt(a, field.offset) <=> IntAt(b, field.offset);
                break;
        }
        if (order != 0) return order;
    }
    return std::weak_ordering::equivalent;
}

// Both pointers must give access to at least KeyExtent() bytes. The leading forms still use the
// offset of field 0, because being first in the list does not mean starting at byte 0.
std::weak_ordering TableDef::CompareKeys(const void* a, const void* b) const {
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    switch (key_order_) {
        case KeyOrder::None:
            return std::weak_ordering::equivalent;
        case KeyOrder::LeadingInt:
            return IntAt(x, fields_[0].offset) <=> IntAt(y, fields_[0].offset);
        case KeyOrder::LeadingIntPair:
            if (auto order = IntAt(x, fields_[0].offset) <=> IntAt(y, fields_[0].offset); order != 0)
                return order;
            return IntAt(x, fields_[1].offset) <=> IntAt(y, fields_[1].offset);
        case KeyOrder::LeadingText:
            return CompareText(x + fields_[0].offset, y + fields_[0].offset, fields_[0].size + 1);
        case KeyOrder::Integers:
            return CompareIntegers(x, y);
        case KeyOrder::General:
            return CompareGeneral(x, y);
    }
    return std::weak_ordering::equivalent;
}

bool TableDef::HasSameTypes(std::span<const FieldDef> fields) const {
    // The equal count established here lets the stricter checks index both arrays with one loop
    // variable.
    if (static_cast<int>(fields.size()) != FieldCount()) return false;
    for (int i = 0; i < FieldCount(); ++i) {
        const FieldDef& mine = fields_[i];
        const FieldDef& theirs = fields[i];
        if (mine.memory_type != theirs.memory_type) return false;
        // Size matters only for texts here; other types may differ in size and still pass, until
        // HasSameFields compares it. Names and key flags are not looked at in any of the three
        // checks.
        if (mine.memory_type == MemoryType::Text && mine.size != theirs.size) return false;
    }
    return true;
}

bool TableDef::HasSameLayout(std::span<const FieldDef> fields) const {
    if (!HasSameTypes(fields)) return false;
    for (int i = 0; i < FieldCount(); ++i) {
        if (fields_[i].offset != fields[i].offset) return false;
    }
    return true;
}

bool TableDef::HasSameFields(std::span<const FieldDef> fields) const {
    if (!HasSameLayout(fields)) return false;
    for (int i = 0; i < FieldCount(); ++i) {
        if (fields_[i].size != fields[i].size || fields_[i].decimal != fields[i].decimal) return false;
    }
    return true;
}

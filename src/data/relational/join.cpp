// JOIN and MULTIJOIN: each left record with one matching right record.
#include <algorithm>
#include <cstring>

#include "data/relational/derived_fields.h"
#include "data/relational/field_read.h"
#include "data/relational/record_copy.h"
#include "data/tables/table.h"
#include "foundation/messages/message_queue.h"

namespace {

// The result fields: every left field, then the right fields that are not join fields; right_index
// maps each kept right field to its place.
struct JoinShape {
    // Holds no records; it supplies the result's definition and record size to the copying code.
    Table shape;
    std::vector<std::pair<int, int>> right_places;  // (right field, result field)
};

// Left fields go in first, so each keeps its index in the result, and JoinedRecord depends on
// that. With 3 left fields and 4 right fields joined on right field 0, the pairs are (1,3), (2,4)
// and (3,5).
JoinShape ShapeOf(const Table& left, const Table& right, std::span<const int> right_join_fields) {
    DerivedFields derived;
    for (const FieldDef& field : left.Definition().Fields()) derived.Add(left.Definition(), field);
    JoinShape join;
    for (int i = 0; i < right.FieldCount(); ++i) {
        // The join value is already present in the left record, so the right copy of it is left
        // out.
        if (std::find(right_join_fields.begin(), right_join_fields.end(), i) != right_join_fields.end())
            continue;
        join.right_places.emplace_back(i, derived.Add(right.Definition(), *right.FieldAt(i)));
    }
    join.shape = Table(derived.Build());
    return join;
}

// One output record: the left record's fields and, when there is a match, the right record's.
RecordRef JoinedRecord(const JoinShape& join, const Table& left, const uint8_t* left_record,
                       const Table& right, const uint8_t* right_record) {
    RecordRef record = RecordRef::Make(nullptr, join.shape.RecordSize());
    record->SetChanged(true);
    uint8_t* out = record->Bytes();
    // The same index serves source and target because ShapeOf placed the left fields first.
    for (int i = 0; i < left.FieldCount(); ++i) CopyFieldInto(left, left_record, i, join.shape, out, i);
    // Without a match the right fields keep what the new record started with.
    if (right_record) {
        for (const auto& [from, to] : join.right_places)
            CopyFieldInto(right, right_record, from, join.shape, out, to);
    }
    return record;
}

// Sorts the records into the result's key order (stable) and makes the table.
Table InKeyOrder(std::shared_ptr<const TableDef> definition, std::vector<RecordRef> records) {
    const TableDef& def = *definition;
    // Records with equal keys keep the order of the left table. With no key fields there is
    // nothing to sort by, and the left order stands as it is.
    if (def.KeyCount() > 0)
        std::stable_sort(records.begin(), records.end(), [&def](const RecordRef& a, const RecordRef& b) {
            return def.CompareKeys(a.Bytes(), b.Bytes()) < 0;
        });
    return Table(std::move(definition), std::move(records), true);
}

// The left join field need not be an Integer; other kinds are converted, since the right side is
// searched by int32 value.
int32_t JoinValue(const Table& table, const uint8_t* record, int field) {
    const FieldDef& def = *table.FieldAt(field);
    if (def.memory_type == MemoryType::Integer) return StoredInt(record, def);
    return table.GetFieldAs(record, field, ValueKind::Integer).Integer();
}

// The composite key of MULTIJOIN: each join value converted to its right field's kind.
struct KeyLayout {
    std::vector<std::pair<const FieldDef*, int>> parts;  // (right field, byte offset in the key)
    // Parts are packed without padding: Integer, Text of size 10 and Double start at 0, 4 and 15
    // and make 23 bytes. Values can therefore be unaligned, which is why they are written with
    // memcpy.
    int size = 0;
};

// Writes the key of record into key (layout.size bytes, zero-filled first).
void BuildKey(const KeyLayout& layout, const Table& table, const uint8_t* record, std::span<const int> fields,
              uint8_t* key) {
    // Keys are compared over their full length, so the bytes behind a short text must be the same
    // in every key; leftovers in the reused buffer would prevent a match.
    std::memset(key, 0, layout.size);
    // Takes one part of the layout for each field, so fields must be as long as layout.parts and
    // in the same order. It serves both tables, with the right field choosing the kind each time,
    // so equal values from differently typed fields produce equal bytes.
    for (size_t i = 0; i < fields.size(); ++i) {
        const auto& [right, at] = layout.parts[i];
        switch (right->memory_type) {
            case MemoryType::Integer: {
                const int32_t value = table.GetFieldAs(record, fields[i], ValueKind::Integer).Integer();
                std::memcpy(key + at, &value, sizeof value);
                break;
            }
            case MemoryType::Text: {
                const String text =
                    table.GetFieldAs(record, fields[i], ValueKind::Text, right->size + 1).Text();
                // At most size bytes are copied, so the last byte of the part stays zero. A longer
                // left text is cut to the right field's size and can match on that beginning.
                std::memcpy(key + at, text.CStr(), std::min<size_t>(text.Length(), right->size));
                break;
            }
            default: {
                // Doubles are matched by their eight bytes, with no tolerance.
                const double value = table.GetFieldAs(record, fields[i], ValueKind::Double).Double();
                std::memcpy(key + at, &value, sizeof value);
                break;
            }
        }
    }
}

// Finds the match for each left record by binary search over byte keys built from the right table.
// At most one right record is used per left record, so the result never has more records than the
// left table.
Table MultiJoinResolved(const Table& left, bool keep_unmatched, const Table& right,
                        std::span<const int> left_fields, std::span<const int> right_fields) {
    KeyLayout layout;
    for (int field : right_fields) {
        const FieldDef* def = right.FieldAt(field);
        layout.parts.emplace_back(def, layout.size);
        // A text part reserves one byte more than its size; every kind other than Text and Integer
        // is keyed as an eight-byte double.
        layout.size += def->memory_type == MemoryType::Text      ? def->size + 1
                       : def->memory_type == MemoryType::Integer ? 4
                                                                 : 8;
    }
    // The right records' keys side by side, and the right positions ordered by key (stable).
    const size_t key_size = static_cast<size_t>(layout.size);
    // Allocated at full size up front, so the pointers handed out by key_of stay valid throughout.
    std::vector<uint8_t> keys(key_size * right.Count());
    for (int i = 0; i < right.Count(); ++i)
        BuildKey(layout, right, right.RecordAt(i), right_fields, &keys[i * key_size]);
    auto key_of = [&](int i) { return keys.data() + static_cast<size_t>(i) * key_size; };
    std::vector<int> order(right.Count());
    for (int i = 0; i < right.Count(); ++i) order[i] = i;
    // Byte order need not be numeric order: on a little-endian machine 256 sorts before 1. That is
    // enough here, since the search asks only for equality and uses the same memcmp. Stability
    // puts the earliest right record first among equal keys.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return std::memcmp(key_of(a), key_of(b), key_size) < 0; });

    JoinShape join = ShapeOf(left, right, right_fields);
    std::vector<uint8_t> key(key_size);
    std::vector<RecordRef> out;
    for (const RecordRef& record : left.Records()) {
        BuildKey(layout, left, record.Bytes(), left_fields, key.data());
        // The searched value is the key buffer captured by the lambda; the 0 passed to lower_bound
        // is a dummy that the comparison ignores.
        auto match = std::lower_bound(order.begin(), order.end(), 0, [&](int i, int) {
            return std::memcmp(key_of(i), key.data(), key_size) < 0;
        });
        // lower_bound gives the first key not less than the one sought, so equality still has to
        // be tested. Among duplicates this is the first in right table order.
        const uint8_t* found = match != order.end() && std::memcmp(key_of(*match), key.data(), key_size) == 0
                                   ? right.RecordAt(*match)
                                   : nullptr;
        if (!found && !keep_unmatched) continue;
        out.push_back(JoinedRecord(join, left, record.Bytes(), right, found));
    }
    // The output was built in left order, but the result's own key may ask for another, so it is
    // sorted before being marked sorted.
    return InKeyOrder(join.shape.SharedDefinition(), std::move(out));
}

// Joins on one field. An Integer right field gets a faster path that compares int32 values
// directly; any other kind goes through the byte keys of MultiJoinResolved.
Table Join(const Table& left, bool keep_unmatched, const Table& right, std::string_view left_name,
           std::string_view right_name) {
    const std::optional<int> left_field = left.Definition().FieldIndexOrReport("JOIN", left_name);
    if (!left_field) return Table();
    const std::optional<int> right_field = right.Definition().FieldIndexOrReport("JOIN", right_name);
    if (!right_field) return Table();
    const int right_join[] = {*right_field};
    const int left_join[] = {*left_field};
    const FieldDef& right_def = *right.FieldAt(*right_field);
    // The test is on the right field alone, because the left value is converted to the right
    // field's kind in either path.
    if (right_def.memory_type != MemoryType::Integer)
        return MultiJoinResolved(left, keep_unmatched, right, left_join, right_join);

    // The right side in join-value order: its own records when they are in key order by the join
    // field alone, else a sorted copy of its list.
    struct Entry {
        int32_t value;
        // Points into the right table's records, which must stay alive until the output records
        // have been copied.
        const uint8_t* record;
    };
    std::vector<Entry> entries;
    entries.reserve(right.Count());
    for (const RecordRef& record : right.Records())
        entries.push_back({StoredInt(record.Bytes(), right_def), record.Bytes()});
    // All three conditions are needed: a sorted table with another key would leave the values out
    // of order for the binary search. The sort is stable, so among duplicate join values the first
    // in right table order is used.
    const bool own_order = right.IsSorted() && right.Definition().KeyCount() == 1 &&
                           right.Definition().KeyFields()[0] == *right_field;
    if (!own_order)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.value < b.value; });

    JoinShape join = ShapeOf(left, right, right_join);
    std::vector<RecordRef> out;
    out.reserve(left.Count());
    // Tells "nothing looked up yet" from a real previous value of 0. Without it, a first left
    // value of 0 would seem already searched and would be treated as unmatched.
    bool have_previous = false;
    int32_t previous = 0;
    const uint8_t* match = nullptr;
    for (const RecordRef& record : left.Records()) {
        const int32_t value = JoinValue(left, record.Bytes(), *left_field);
        // Runs of equal left values search only once. For 7, 7, 9 there are two searches, and a
        // failed search is remembered just like a match.
        if (!have_previous || value != previous) {
            auto found = std::lower_bound(entries.begin(), entries.end(), value,
                                          [](const Entry& e, int32_t v) { return e.value < v; });
            match = found != entries.end() && found->value == value ? found->record : nullptr;
            previous = value;
            have_previous = true;
        }
        // An inner join drops the left record here; a left join goes on with a null match.
        if (!match && !keep_unmatched) continue;
        out.push_back(JoinedRecord(join, left, record.Bytes(), right, match));
    }
    return InKeyOrder(join.shape.SharedDefinition(), std::move(out));
}

}  // namespace

Table Table::InnerJoin(const Table& right, std::string_view left_field, std::string_view right_field) const {
    return Join(*this, false, right, left_field, right_field);
}

Table Table::LeftJoin(const Table& right, std::string_view left_field, std::string_view right_field) const {
    return Join(*this, true, right, left_field, right_field);
}

// Resolves both lists of names to field indexes, then picks the integer path or the composite-key
// path. Names pair up by position, the first left field with the first right field.
Table Table::MultiJoin(bool keep_unmatched, const Table& right, std::span<const std::string_view> left_fields,
                       std::span<const std::string_view> right_fields) const {
    std::vector<int> right_indexes, left_indexes;
    // Right names are resolved first, so when both lists contain an unknown name, the right one is
    // reported.
    for (std::string_view name : right_fields) {
        const std::optional<int> index = right.Definition().FieldIndexOrReport("MULTIJOIN", name);
        if (!index) return Table();
        right_indexes.push_back(*index);
    }
    for (std::string_view name : left_fields) {
        const std::optional<int> index = Definition().FieldIndexOrReport("MULTIJOIN", name);
        if (!index) return Table();
        left_indexes.push_back(*index);
    }
    // BuildKey needs one left field per key part, so unequal lists must stop here. Empty lists
    // would make a key of zero bytes, with which every left record would match the first right
    // record.
    if (left_indexes.size() != right_indexes.size() || left_indexes.empty()) return Table();
    // A single Integer field takes the value search in Join, which resolves the names again. Join
    // hands only non-Integer fields to MultiJoinResolved, so the two paths do not call each other
    // in circles.
    if (right_indexes.size() == 1 && right.FieldAt(right_indexes[0])->memory_type == MemoryType::Integer)
        return Join(*this, keep_unmatched, right, left_fields[0], right_fields[0]);
    return MultiJoinResolved(*this, keep_unmatched, right, left_indexes, right_indexes);
}

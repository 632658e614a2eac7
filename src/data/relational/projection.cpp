// SELECT, SORT, FIRSTN and NameFields: views that share the input's records.
#include <algorithm>

#include "data/relational/derived_fields.h"
#include "data/relational/field_read.h"
#include "data/tables/table.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/messages/message_queue.h"

namespace {

// Longest name NameFields accepts, inclusive: 90 characters pass and 91 are refused.
constexpr int kMaxNewNameLength = 90;

// True when the records, in key order by the source's key, are in key order by the selected key:
// the selected key fields are the source's key fields in the same order.
bool KeepsKeyOrder(const TableDef& source, std::span<const int> selected) {
    // Key fields are collected in selection order, so with source key fields 0 and 1 the selection
    // 0, 2, 1 gives 0, 1 and passes, while 1, 0 fails. Leaving out or repeating a key field fails
    // as well.
    std::vector<int> keys;
    for (int index : selected) {
        if (source.Fields()[index].primary_key) keys.push_back(index);
    }
    return std::equal(keys.begin(), keys.end(), source.KeyFields().begin(), source.KeyFields().end());
}

}  // namespace

Table Table::SelectIndexes(std::span<const int> fields) const {
    std::vector<FieldDef> selected;
    for (int index : fields) {
        const FieldDef* field = FieldAt(index);
        if (!field) {
            QueueError(ErrorType::Database, "SELECT: Empty projection");
            return Table();
        }
        selected.push_back(*field);
    }
    if (selected.empty()) {
        QueueError(ErrorType::Database, "SELECT: Empty projection");
        return Table();
    }
    // The record size stays that of the source, not the sum of the selected fields, since the
    // shared records keep their full layout and the copied fields their offsets.
    auto definition = std::make_shared<const TableDef>(std::string_view(), std::move(selected), RecordSize());
    return Table(std::move(definition), std::vector<RecordRef>(Records().begin(), Records().end()),
                 IsSorted() && KeepsKeyOrder(Definition(), fields));
}

Table Table::Select(std::string_view fields) const {
    const std::vector<std::string_view> names = SplitCommaList(fields);
    if (names.empty()) {
        QueueError(ErrorType::Database, "SELECT: Empty projection");
        return Table();
    }
    std::vector<int> indexes;
    for (std::string_view name : names) {
        const std::optional<int> index = Definition().FieldIndexOrReport("SELECT", name);
        if (!index) return Table();
        indexes.push_back(*index);
    }
    return SelectIndexes(indexes);
}

Table Table::Sort(std::string_view field_name, bool ascending) const {
    const std::optional<int> index = Definition().FieldIndexOrReport("SORT", field_name);
    if (!index) return Table();
    const FieldDef& field = *FieldAt(*index);
    const int size = RecordSize();

    // Each record's value is read once; the merge sort then orders the positions.
    struct Entry {
        const RecordRef* record;
        int64_t integer;
        double number;
        std::string_view text;
    };
    std::vector<Entry> entries;
    entries.reserve(Count());
    for (const RecordRef& record : Records()) {
        // Just the member that matches the field's memory type is filled; the comparison below
        // switches on the same type and reads the same member.
        Entry entry{&record, 0, 0, {}};
        switch (field.memory_type) {
            case MemoryType::Integer:
                entry.integer = StoredInt(record.Bytes(), field);
                break;
            case MemoryType::Text:
                entry.text = StoredText(record.Bytes(), field);
                break;
            default:
                // Calculated fields come through here as well, so reading each value once up front
                // spares computing it again in every comparison.
                entry.number = FieldAsDouble(record.Bytes(), size, field);
                break;
        }
        entries.push_back(entry);
    }
    auto compare = [&field](const Entry& a, const Entry& b) -> int {
        switch (field.memory_type) {
            case MemoryType::Integer:
                return a.integer < b.integer ? -1 : a.integer > b.integer;
            case MemoryType::Text:
                return CollateCompare(a.text, b.text);
            default:
                return a.number < b.number ? -1 : a.number > b.number;
        }
    };
    if (ascending) {
        std::stable_sort(entries.begin(), entries.end(),
                         [&](const Entry& a, const Entry& b) { return compare(a, b) < 0; });
    } else {
        // Descending order tests for greater instead of reversing an ascending result, so ties
        // keep their input order both ways: 5(A), 3(B), 5(C) becomes A, C, B here and B, A, C when
        // ascending.
        std::stable_sort(entries.begin(), entries.end(),
                         [&](const Entry& a, const Entry& b) { return compare(a, b) > 0; });
    }
    std::vector<RecordRef> sorted;
    sorted.reserve(entries.size());
    for (const Entry& entry : entries) sorted.push_back(*entry.record);
    // The flag tells of key order, so it is false even when the sort field is a key. The layout is
    // unchanged, so the definition is shared.
    return Table(definition_, std::move(sorted), false);
}

Table Table::FirstN(int n) const {
    // A negative n gives no records and an n beyond the count gives all: with 3 records, -2
    // becomes 0 and 10 becomes 3.
    const int count = std::clamp(n, 0, Count());
    return Table(definition_, std::vector<RecordRef>(Records().begin(), Records().begin() + count),
                 IsSorted());
}

Table NameFields(const Table& table, std::string_view names) {
    const std::vector<std::string_view> items = SplitCommaList(names);
    // Too many names are refused as well as too few, because names are matched to fields by
    // position.
    if (static_cast<int>(items.size()) != table.FieldCount()) {
        QueueError(ErrorType::Database, "NameFields: not enough field names");
        return Table();
    }
    // Renaming works on a copy, so a name refused halfway leaves the input table as it was.
    std::vector<FieldDef> fields(table.Definition().Fields().begin(), table.Definition().Fields().end());
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].size() > kMaxNewNameLength) {
            QueueError(ErrorType::Database, "NameFields: field name too long");
            return Table();
        }
        fields[i].SetName(items[i]);
    }
    auto definition =
        std::make_shared<const TableDef>(table.Name().View(), std::move(fields), table.RecordSize());
    // A rename moves no bytes and changes no key field, so the records and their sorted state
    // carry over.
    return Table(std::move(definition),
                 std::vector<RecordRef>(table.Records().begin(), table.Records().end()), table.IsSorted());
}

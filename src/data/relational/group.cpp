// GROUP: one record per distinct value of the GROUP fields, with sums, counts, averages, maxima,
// minima and negated sums of the other fields.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "data/relational/derived_fields.h"
#include "data/relational/field_read.h"
#include "data/tables/table.h"
#include "foundation/format/numbers.h"
#include "foundation/messages/message_queue.h"

namespace {

// Collapses the records of a table into one record per distinct combination of the GROUP fields,
// applying one named operation to each field. The operation list is parsed and checked against the
// field types before anything is built. A result definition is then derived, pointers to the input
// records are sorted by the GROUP fields, and each run of equal keys is folded into a new record.
// The comparison that sorts the pointers also finds where a run ends, so the two always use the
// same rule.
enum class GroupOperation { Group, Sum, Count, Average, Max, Min, Sub };

constexpr std::pair<std::string_view, GroupOperation> kGroupOperations[] = {
    {"GROUP", GroupOperation::Group},     {"SUM", GroupOperation::Sum}, {"COUNT", GroupOperation::Count},
    {"AVERAGE", GroupOperation::Average}, {"MAX", GroupOperation::Max}, {"MIN", GroupOperation::Min},
    {"SUB", GroupOperation::Sub},
};

// The largest difference at which two doubles still count as equal in a key of several fields.
constexpr double kTolerance = 1e-6;

// The operation whose keyword starts the item, without regard to case.
std::optional<GroupOperation> ParseOperation(std::string_view item) {
    // Only the start of the item has to match, so "sum" and "Summary" both give Sum. No keyword is
    // the beginning of another, so the order of the table does not affect the outcome.
    for (const auto& [keyword, operation] : kGroupOperations) {
        if (item.size() < keyword.size()) continue;
        bool same = true;
        for (size_t i = 0; i < keyword.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(item[i])) == keyword[i];
        if (same) return operation;
    }
    return std::nullopt;
}

// Sum and Sub take Logical fields but not texts or dates; Average refuses Logical as well. Group,
// Count, Max and Min accept every type.
bool SuitsFieldType(GroupOperation operation, FieldType type) {
    switch (operation) {
        case GroupOperation::Sum:
        case GroupOperation::Sub:
            return type != FieldType::Text && type != FieldType::Date;
        case GroupOperation::Average:
            return type != FieldType::Text && type != FieldType::Date && type != FieldType::Logical;
        default:
            return true;
    }
}

Table Refuse(const char* message) {
    QueueError(ErrorType::Database, message);
    return Table();
}

// Orders input records by their GROUP fields, as the grouped result is ordered.
struct GroupKeyOrder {
    // Borrowed from the caller, so the vector must outlive this object.
    const std::vector<const FieldDef*>& fields;
    int record_size;
    // Returns -1, 0 or 1 from the first GROUP field that differs; later fields matter only when
    // the earlier ones are equal.
    int operator()(const uint8_t* a, const uint8_t* b) const {
        const bool single = fields.size() == 1;
        for (const FieldDef* field : fields) {
            int order = 0;
            switch (field->memory_type) {
                case MemoryType::Integer: {
                    const int32_t x = StoredInt(a, *field), y = StoredInt(b, *field);
                    order = x < y ? -1 : x > y;
                    break;
                }
                case MemoryType::Text:
                    // The bound of size + 1 covers the text and its terminator, so the comparison
                    // stays inside the field even when no terminator is stored.
                    order = std::strncmp(reinterpret_cast<const char*>(a + field->offset),
                                         reinterpret_cast<const char*>(b + field->offset), field->size + 1);
                    order = order < 0 ? -1 : order > 0;
                    break;
                default: {
                    const double x = FieldAsDouble(a, record_size, *field),
                                 y = FieldAsDouble(b, record_size, *field);
                    // In a key of several fields, 0.1 and 0.1000005 count as equal and the next
                    // field decides. With a single GROUP field the same two values form separate
                    // groups.
                    if (!single && std::fabs(x - y) <= kTolerance) break;
                    order = x < y ? -1 : x > y;
                    break;
                }
            }
            if (order != 0) return order;
        }
        return 0;
    }
};

}  // namespace

Table Table::Group(std::string_view operation_list) const {
    const std::vector<std::string_view> items = SplitCommaList(operation_list);
    // Operations pair with fields by position, so a list that is too long is refused as well as
    // one that is too short.
    if (static_cast<int>(items.size()) != FieldCount())
        return Refuse("GROUP: table has more fields than group operations");
    std::vector<GroupOperation> operations;
    for (std::string_view item : items) {
        const std::optional<GroupOperation> operation = ParseOperation(item);
        if (!operation) return Refuse("GROUP: invalid operation name");
        operations.push_back(*operation);
    }
    const std::span<const FieldDef> source = Definition().Fields();
    // Types are checked in the source definition, before COUNT and SUM change the type of their
    // result fields.
    for (int i = 0; i < FieldCount(); ++i) {
        if (!SuitsFieldType(operations[i], source[i].type))
            return Refuse("GROUP: invalid operation for field type");
    }

    DerivedFields derived;
    bool counts_members = false;
    // These point into this table's definition rather than the derived one, because they are used
    // to read input records.
    std::vector<const FieldDef*> group_fields;
    for (int i = 0; i < FieldCount(); ++i) {
        derived.Add(Definition(), source[i]);
        FieldDef& field = derived.Fields().back();
        // The GROUP fields become the result's key, replacing whatever key the source table had.
        field.primary_key = operations[i] == GroupOperation::Group;
        if (field.primary_key) group_fields.push_back(&source[i]);
        // A count does not fit the source field's type, and the sum of a Logical can exceed 1, so
        // both become a plain number of width 10.
        if (operations[i] == GroupOperation::Count ||
            (operations[i] == GroupOperation::Sum && source[i].type == FieldType::Logical)) {
            field.type = FieldType::Number;
            field.size = 10;
            field.decimal = 0;
        }
        // Has to follow the changes to type, size and decimal. Counts are later written as
        // four-byte integers, so a COUNT field depends on being derived as Integer here.
        field.DeriveMemoryType();
        if (field.memory_type != MemoryType::Double) field.decimal = 0;
        if (operations[i] == GroupOperation::Count || operations[i] == GroupOperation::Average)
            counts_members = true;
    }
    std::shared_ptr<const TableDef> definition = derived.Build();
    const std::span<const FieldDef> result = definition->Fields();
    const int size = RecordSize();

    // A stable sort by the GROUP fields gives the groups in key order, each with its members in
    // table order, so every group accumulates exactly as it would record by record.
    std::vector<const uint8_t*> order;
    // Only pointers are sorted; the table's own records stay in place and must remain alive while
    // the groups are built.
    order.reserve(Count());
    for (const RecordRef& record : Records()) order.push_back(record.Bytes());
    const GroupKeyOrder key_order{group_fields, size};
    // Without GROUP fields there is nothing to sort by, and the whole table forms one group in
    // table order.
    if (!group_fields.empty())
        std::stable_sort(order.begin(), order.end(),
                         [&](const uint8_t* a, const uint8_t* b) { return key_order(a, b) < 0; });

    std::vector<RecordRef> groups;
    // Each pass handles the run [at, end). For keys A, B, A with values 1, 2, 3 the sorted order
    // is A1, A3, B2, so the runs sum to 4 and 2. An empty table gives no groups, even when no
    // field is a GROUP field.
    for (size_t at = 0; at < order.size();) {
        size_t end = at + 1;
        while (end < order.size() && (group_fields.empty() || key_order(order[at], order[end]) == 0)) ++end;

        RecordRef group = RecordRef::Make(nullptr, definition->RecordSize());
        group->SetChanged(true);
        uint8_t* out = group->Bytes();
        for (int i = 0; i < FieldCount(); ++i) {
            const FieldDef& in = source[i];
            const FieldDef& field = result[i];
            const GroupOperation operation = operations[i];
            uint8_t* target = out + field.offset;
            if (field.memory_type == MemoryType::Text) {
                // GROUP, MAX and MIN of texts: byte order.
                std::string_view best = StoredText(order[at], in);
                // The first member's text is the starting value, and it stays for GROUP because
                // neither condition applies. The view points into an input record, so nothing is
                // copied until the winner is known.
                for (size_t m = at + 1; m < end; ++m) {
                    const std::string_view text = StoredText(order[m], in);
                    if ((operation == GroupOperation::Max && text > best) ||
                        (operation == GroupOperation::Min && text < best))
                        best = text;
                }
                // Leaves room for the terminator, which is written at index size at the latest.
                const size_t length = std::min<size_t>(best.size(), field.size);
                std::memcpy(target, best.data(), length);
                target[length] = '\0';
                continue;
            }
            if (operation == GroupOperation::Count) continue;  // set from the member count below
            if (field.memory_type == MemoryType::Integer) {
                // Converts before accumulating: a source value not stored as an integer is rounded
                // by itself, and the rounded values are then combined.
                auto value = [&](size_t m) -> int32_t {
                    return in.memory_type == MemoryType::Integer
                               ? StoredInt(order[m], in)
                               : RoundToInt(FieldAsDouble(order[m], size, in));
                };
                // Starting from the first member spares Max and Min an artificial limit. Sub
                // negates it here and subtracts the rest, so 5 and 3 give -8.
                int32_t total = operation == GroupOperation::Sub ? -value(at) : value(at);
                for (size_t m = at + 1; m < end; ++m) {
                    const int32_t v = value(m);
                    switch (operation) {
                        case GroupOperation::Sum:
                        case GroupOperation::Average:
                            // Added as unsigned because signed overflow is undefined; a sum past
                            // the int32 range wraps around.
                            total =
                                static_cast<int32_t>(static_cast<uint32_t>(total) + static_cast<uint32_t>(v));
                            break;
                        case GroupOperation::Sub:
                            total =
                                static_cast<int32_t>(static_cast<uint32_t>(total) - static_cast<uint32_t>(v));
                            break;
                        case GroupOperation::Max:
                            total = std::max(total, v);
                            break;
                        case GroupOperation::Min:
                            total = std::min(total, v);
                            break;
                        // Only GROUP gets here. All members share the key value, so the first
                        // one's is kept.
                        default:
                            break;
                    }
                }
                // The fraction is rounded once, after the division: 1, 2 and 2 total 5, and 5/3 is
                // stored as 2.
                if (operation == GroupOperation::Average)
                    total = RoundToInt(total * (1.0 / static_cast<double>(end - at)));
                std::memcpy(target, &total, sizeof total);
            } else {
                // Same scheme as for integers, but without rounding. In a key of several fields,
                // members may differ within the tolerance, and GROUP stores the value of the first
                // in table order.
                double total = FieldAsDouble(order[at], size, in);
                if (operation == GroupOperation::Sub) total = -total;
                for (size_t m = at + 1; m < end; ++m) {
                    const double v = FieldAsDouble(order[m], size, in);
                    switch (operation) {
                        case GroupOperation::Sum:
                        case GroupOperation::Average:
                            total += v;
                            break;
                        case GroupOperation::Sub:
                            total -= v;
                            break;
                        case GroupOperation::Max:
                            total = std::max(total, v);
                            break;
                        case GroupOperation::Min:
                            total = std::min(total, v);
                            break;
                        default:
                            break;
                    }
                }
                if (operation == GroupOperation::Average)
                    total = total * (1.0 / static_cast<double>(end - at));
                std::memcpy(target, &total, sizeof total);
            }
        }
        if (counts_members) {
            // The run's length is the count, so empty or zero values in the counted field count
            // too.
            const int32_t count = static_cast<int32_t>(end - at);
            for (int i = 0; i < FieldCount(); ++i) {
                if (operations[i] == GroupOperation::Count)
                    std::memcpy(out + result[i].offset, &count, sizeof count);
            }
        }
        groups.push_back(std::move(group));
        at = end;
    }
    // The records can be declared sorted because the runs were visited in the order of the GROUP
    // fields, which are the result's key. Moving the shared pointer does not move the definition
    // that the spans above refer to.
    return Table(std::move(definition), std::move(groups), true);
}

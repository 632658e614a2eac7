#include "ui/lists/table_lists.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "data/files/line_format.h"
#include "foundation/format/money.h"
#include "foundation/format/numbers.h"
#include "foundation/messages/message_queue.h"
#include "ui/components/list_box.h"
#include "ui/components/memo.h"

namespace {

// Every name of the comma list that the table has (exact match first, then without regard to case).
std::vector<int> ResolveColumns(const TableDef& definition, std::string_view columns) {
    std::vector<int> fields;
    while (!columns.empty()) {
        const size_t comma = columns.find(',');
        const std::string_view name = columns.substr(0, comma);
        if (std::optional<int> field = definition.FindFieldExact(name)) fields.push_back(*field);
        columns = comma == std::string_view::npos ? std::string_view() : columns.substr(comma + 1);
    }
    return fields;
}

bool IsCalculated(const Table& table, int field) {
    return table.FieldAt(field)->memory_type == MemoryType::Calculated;
}

String ColumnText(const Table& table, const uint8_t* record, int field) {
    const FieldDef& def = *table.FieldAt(field);
    switch (def.type) {
        case FieldType::Text:
            return table.GetText(record, field);
        case FieldType::Number:
            if (def.decimal > 0) return FormatFixed(table.GetDouble(record, field), def.decimal);
            return String::Format("%d", table.GetInt(record, field));
        default:
            return String();
    }
}

int32_t CodeValue(const Table& table, const uint8_t* record, int field) {
    // Digits of a text code are decimal: a leading zero is no octal prefix here.
    if (table.FieldAt(field)->memory_type == MemoryType::Text)
        return static_cast<int32_t>(std::strtol(table.GetText(record, field).Data(), nullptr, 10));
    return table.GetInt(record, field);
}

}  // namespace

void para_lista(const Table& table, ListBox& list, std::string_view columns, std::string_view code_field,
                int multiplier, int offset, std::span<const FieldCondition> conditions) {
    const ListBoxPosition position = list.SavePosition();
    list.Clear();

    const std::vector<int> fields = ResolveColumns(table.Definition(), columns);
    std::optional<int> code;
    if (!code_field.empty()) code = table.Definition().FindFieldExact(code_field);
    bool calculated = code && IsCalculated(table, *code);
    for (int field : fields) calculated = calculated || IsCalculated(table, field);
    if (calculated) {
        QueueError(ErrorType::Database, "para_lista doesn't support calculated fields");
        return;
    }

    int running = 0;
    for (int at = 0; at < table.Count(); ++at, ++running) {
        if (!conditions.empty()) {
            const std::optional<int> next = table.FindWhere(conditions, at);
            if (!next) break;
            at = *next;
        }
        const uint8_t* record = table.RecordAt(at);
        String text;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) text += " ";
            text += ColumnText(table, record, fields[i]);
        }
        const int32_t value = code ? CodeValue(table, record, *code) : running;
        list.Add(text.Data(), 0, offset + multiplier * value, 0);
    }
    list.RestorePosition(position);
}

void FillListFromResponse(const Table& table, ListBox& list, bool with_colour_column, bool clear_first) {
    const ListBoxPosition position = list.SavePosition();
    if (clear_first) list.Clear();

    const FieldDef* first = table.FieldAt(0);
    if (first == nullptr || (first->type != FieldType::Text && first->type != FieldType::Extended &&
                             first->type != FieldType::Number)) {
        QueueError(ErrorType::Database, "Invalid field type in query response.");
        return;
    }

    const int fields = table.FieldCount();
    const int k = with_colour_column ? fields - 1 : fields;
    constexpr int kColumnText = ListBoxItem::kTextSize;  // at most 95 characters a column
    for (const RecordRef& ref : table.Records()) {
        const uint8_t* record = ref.Bytes();
        const int32_t code = table.GetInt(record, 0);
        String text;
        int colour = 0;
        if (k == 2) {
            text = table.GetText(record, 1, kColumnText);
            if (fields > 2) colour = table.GetInt(record, 2);
        } else {
            for (int field = 1; field < k; ++field) {
                if (field > 1) text += "\t";
                if (table.FieldAt(field)->type == FieldType::Money)
                    text += FormatMoney(table.GetDouble(record, field));
                else
                    text += table.GetText(record, field, kColumnText);
            }
            if (with_colour_column) colour = table.GetInt(record, k);
        }
        list.Add(text.Data(), 0, code, colour);
    }
    list.RestorePosition(position);
}

void FillList(const Table& table, ListBox& list) { FillListFromResponse(table, list, false, true); }

void ShowInMemo(const Table& table, Memo& memo) {
    if (table.IsEmpty()) {
        memo.Clear();
        return;
    }
    const LineFormat format(table.Definition());
    String text;
    for (const RecordRef& ref : table.Records()) format.AppendLine(ref.Bytes(), text);
    memo.SetText(text.Data());
}

Table TakeMarked(const ListBox& list, const Table& source) {
    std::vector<RecordRef> marked;
    const std::span<const RecordRef> records = source.Records();
    for (size_t i = 0; i < records.size(); ++i)
        if (list.GetMark(static_cast<int>(i))) marked.push_back(records[i]);
    // A subset in the source's order keeps its key order.
    return Table(source.SharedDefinition(), std::move(marked), source.IsSorted());
}

/*
 * Selects, orders and prints the records of a table as the column records of a configuration ask.
 * BuildListReport drives it: LoadListColumns gives one slot per field, ListFieldRules turns the
 * slots into limits and priorities, and SelectListRecords uses those to pick and sort.
 * FormatListRow then writes each record and adds to the running totals, which FormatListTotals
 * prints, so the rows have to be formatted first. Columns, rules and totals share one index, the
 * field's number in the listed table.
 */
#include "documents/reports/list_report.h"

#include <algorithm>
#include <string_view>

#include "data/catalogue/employee_records.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/core/error_types.h"
#include "foundation/format/money.h"
#include "foundation/format/numbers.h"
#include "foundation/time/calendar.h"
#include "foundation/translation/translate.h"
#include "ui/dialogs/message_boxes.h"

namespace {

constexpr int kMaxListText = 127;

// Compared with the stored lscp_just; a value outside these places the text on the left.
enum ListAlignment : int { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };

bool IsNumeric(FieldType type) {
    return type == FieldType::Extended || type == FieldType::Money || type == FieldType::Number;
}

// Numbers with decimals are compared and printed as decimals; logical fields and whole numbers as
// integers.
bool HasDecimals(const FieldDef& field) {
    // Decides between GetDouble and GetInt for limits, order and printing alike, so that a record
    // is selected by the same number it shows before scaling. Extended fields count as whole
    // numbers here.
    return (field.type == FieldType::Money || field.type == FieldType::Number) && field.decimal > 0;
}

// A limit written day/month/year; an unreadable one is day 0.
DayNumber LimitDay(const String& text) { return ParseDateSlashed(text.View()).value_or(0); }

// Both limits are inclusive. Texts compare by bytes as whole strings: with limits "B" and "D",
// "Bruno" passes but "Dora" does not, being greater than "D".
bool Passes(const Table& listed, int index, const ListFieldRule& rule, const void* record) {
    const FieldDef& field = *listed.FieldAt(index);
    switch (field.type) {
        case FieldType::Text: {
            const String value = listed.GetText(record, index);
            return rule.lower.View() <= value.View() && value.View() <= rule.upper.View();
        }
        case FieldType::Date: {
            const DayNumber day = listed.GetDay(record, index);
            // An unreadable lower limit becomes day 0 and so admits the earliest dates, while an
            // unreadable upper limit shuts out days above 0.
            return LimitDay(rule.lower) <= day && day <= LimitDay(rule.upper);
        }
        case FieldType::Extended:
        case FieldType::Money:
        case FieldType::Number:
        case FieldType::Logical:
            if (HasDecimals(field)) {
                const double value = listed.GetDouble(record, index);
                return rule.lower.ToDouble() <= value && value <= rule.upper.ToDouble();
            } else {
                const long value = listed.GetInt(record, index);
                return rule.lower.ToInt() <= value && value <= rule.upper.ToInt();
            }
        case FieldType::Calculated:
            // Calculated fields are not limited, though CompareField can still order by them.
            return true;
    }
    return true;
}

template <class T>
int Order(T a, T b) {
    // Needs nothing but <, and returns 0 when neither value comes before the other.
    return a < b ? -1 : b < a ? 1 : 0;
}

// Reads both records the same way for a given field type. Texts go by collation here but by bytes
// in Passes, so the printed order need not match the order the limits use.
int CompareField(const Table& listed, int index, const void* a, const void* b) {
    const FieldDef& field = *listed.FieldAt(index);
    switch (field.type) {
        case FieldType::Text:
            return CollateCompare(listed.GetText(a, index).View(), listed.GetText(b, index).View());
        case FieldType::Date:
            return Order(listed.GetDay(a, index), listed.GetDay(b, index));
        case FieldType::Calculated:
            return Order(listed.GetDouble(a, index), listed.GetDouble(b, index));
        default:
            if (HasDecimals(field)) return Order(listed.GetDouble(a, index), listed.GetDouble(b, index));
            return Order(listed.GetInt(a, index), listed.GetInt(b, index));
    }
}

// The start of a column's text of n characters: its column (from 1) and its alignment in its width.
int TextStart(const ListReportColumnRecord& column, int n) {
    // Turns the column from 1 into an index from 0; a column of 0 or less counts as 1. With column
    // 11, width 10 and 4 characters, left starts at 10, centred at 10 + 6 / 2 = 13 and right at 10
    // + 10 - 4 = 16.
    const int start = std::max(column.lscp_col, 1) - 1;
    const int width = std::max(column.lscp_tam, 0);
    switch (column.lscp_just) {
        case kAlignCentre:
            return start + (width - n) / 2;
        case kAlignRight:
            return start + width - n;
        default:
            return start;
    }
}

// Writes at most the column's width of text at its place; what falls outside the line is cut.
void Place(String& line, const ListReportColumnRecord& column, std::string_view text) {
    // Text wider than the column loses its end, and a negative width counts as 0 and prints
    // nothing.
    const int n = std::min(static_cast<int>(text.size()), std::max(column.lscp_tam, 0));
    const int start = TextStart(column, n);
    char* out = line.Buffer();
    for (int i = 0; i < n; ++i) {
        const int at = start + i;
        // Checked for each character, because a column may begin inside the line and run past its
        // end. Where columns overlap, the one written later wins.
        if (at >= 0 && at < line.Length()) out[at] = text[static_cast<size_t>(i)];
    }
}

String NumberText(const FieldDef& field, double value) {
    // Money leaves its decimals to FormatMoney; the other numbers use those of the field.
    return field.type == FieldType::Money ? FormatMoney(value) : FormatFixed(value, field.decimal);
}

// A line as texts of at most the formatted length each, so that every rendering of the job keeps
// the whole line, then its line feed.
void AddListLine(PrintJob& job, std::string_view line) {
    for (size_t at = 0; at < line.size(); at += PrintJob::kMaxFormatted)
        job.AddText(line.substr(at, PrintJob::kMaxFormatted));
    job.AddControl(PrintCode::LineFeed);
}

String Blanks(int width) { return String::Repeat(" ", std::clamp(width, 0, kMaxListLineWidth)); }

}  // namespace

// Both the table and the field have to match, without regard to case. LoadListColumns applies
// this, so the later steps find no column for such a field.
bool IsSecretListField(const Table& listed, int field) {
    return listed.Name().CompareNoCase(String("files.data.") + EmployeeRecord::kTableName) == 0 &&
           listed.Definition().FieldShortName(field).CompareNoCase("passwfo") == 0;
}

ListColumns LoadListColumns(const Table& listed, int configuration) {
    // Starts with an empty slot for each field, which is also the result when the column table is
    // missing.
    ListColumns columns(static_cast<size_t>(listed.FieldCount()));
    const Table* table = Table::Lookup(ListReportColumnRecord::kTableName);
    if (!table) return columns;
    for (int i = 0; i < table->Count(); ++i) {
        std::optional<ListReportColumnRecord> column = table->GetAt<ListReportColumnRecord>(i);
        if (!column || column->lscp_doc != configuration) continue;
        // The stored field number becomes an index below, so one outside the table has to be
        // dropped first.
        if (column->lscp_codg < 0 || column->lscp_codg >= listed.FieldCount()) continue;
        if (IsSecretListField(listed, column->lscp_codg)) continue;
        // If two records name the same field, the later one in the table replaces the earlier.
        columns[static_cast<size_t>(column->lscp_codg)] = *column;
    }
    return columns;
}

std::vector<ListFieldRule> ListFieldRules(const ListColumns& columns) {
    std::vector<ListFieldRule> rules(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!columns[i]) continue;
        const ListReportColumnRecord& column = *columns[i];
        // The added 1 keeps a stored priority of 0 apart from a field that does not sort: stored 0
        // becomes 1, and an unsorted field stays 0.
        rules[i].priority = column.lscp_ord != 0 ? column.lscp_pri + 1 : 0;
        rules[i].limited = column.lscp_limi != 0;
        rules[i].lower = String(column.lscp_inf);
        rules[i].upper = String(column.lscp_sup);
    }
    return rules;
}

bool PassesListLimits(const Table& listed, std::span<const ListFieldRule> rules, const void* record) {
    // Rules and table can differ in length; the smaller count keeps both indexes in range.
    const int count = std::min(static_cast<int>(rules.size()), listed.FieldCount());
    for (int i = 0; i < count; ++i)
        if (rules[static_cast<size_t>(i)].limited &&
            !Passes(listed, i, rules[static_cast<size_t>(i)], record))
            return false;
    return true;
}

int CompareListRecords(const Table& listed, std::span<const ListFieldRule> rules, const void* a,
                       const void* b) {
    const int count = std::min(static_cast<int>(rules.size()), listed.FieldCount());
    // One pass finds the deciding field. With priorities 1, 3 and 2, where the second field is
    // equal and the others differ, the first decides at 1, the second is passed over and the third
    // takes over at 2. Starting from 0 leaves out the fields that do not sort, and skipping equal
    // priorities keeps the earlier field.
    int deciding_priority = 0, result = 0;
    for (int i = 0; i < count; ++i) {
        const int priority = rules[static_cast<size_t>(i)].priority;
        if (priority <= deciding_priority) continue;
        const int order = CompareField(listed, i, a, b);
        if (order == 0) continue;
        deciding_priority = priority;
        result = order;
    }
    return result;
}

// Keeps the selection sorted while it grows, which the binary search below relies on. The result
// holds the pointers RecordAt gave, so they must stay valid for as long as the caller uses the
// list.
std::vector<const uint8_t*> SelectListRecords(const Table& listed, std::span<const ListFieldRule> rules) {
    const bool ordered =
        std::any_of(rules.begin(), rules.end(), [](const ListFieldRule& rule) { return rule.priority > 0; });
    std::vector<const uint8_t*> selected;
    for (int i = 0; i < listed.Count(); ++i) {
        const uint8_t* record = listed.RecordAt(i);
        if (!PassesListLimits(listed, rules, record)) continue;
        if (!ordered) {
            selected.push_back(record);
            continue;
        }
        // Before the first placed record that is not smaller, so that equal records come out in
        // reverse order of the table.
        const auto place = std::lower_bound(
            selected.begin(), selected.end(), record, [&](const uint8_t* placed, const uint8_t* candidate) {
                return CompareListRecords(listed, rules, placed, candidate) < 0;
            });
        // For keys 2, 1, 2 in table order, the third record goes between the other two: after the
        // 1 and before the first 2.
        selected.insert(place, record);
    }
    return selected;
}

String FormatListRow(const Table& listed, const ListColumns& columns, int width, const void* record,
                     std::vector<double>& totals) {
    String line = Blanks(width);
    // Adds missing slots and leaves existing sums alone, so the same vector can be passed for row
    // after row.
    totals.resize(columns.size(), 0.0);
    const int count = std::min(static_cast<int>(columns.size()), listed.FieldCount());
    for (int i = 0; i < count; ++i) {
        if (!columns[static_cast<size_t>(i)]) continue;
        const ListReportColumnRecord& column = *columns[static_cast<size_t>(i)];
        const FieldDef& field = *listed.FieldAt(i);
        String text;
        if (field.type == FieldType::Text) {
            text = listed.GetText(record, i, kMaxListText + 1);
        } else if (field.type == FieldType::Date) {
            const PackedDate date = DayToDate(listed.GetDay(record, i));
            text = String::Format("%02d/%02d/%04d", date.Day(), date.Month(), date.Year());
        } else if (IsNumeric(field.type)) {
            const double value = HasDecimals(field) ? listed.GetDouble(record, i)
                                                    : static_cast<double>(listed.GetInt(record, i));
            // The shift applies to each row, so it enters the total once per record: 250 with
            // factors 0.5 and 10 gives 135, and two such rows total 270.
            const double scaled = value * column.lscp_facA + column.lscp_facB;
            totals[static_cast<size_t>(i)] += scaled;
            text = NumberText(field, scaled);
        } else if (field.type == FieldType::Logical) {
            text = listed.GetInt(record, i) != 0 ? "S" : "N";
        }
        // The text is still empty for a calculated field, so its place stays blank.
        Place(line, column, text.View());
    }
    return line;
}

String FormatListTotals(const Table& listed, const ListColumns& columns, int width,
                        const std::vector<double>& totals) {
    String line = Blanks(width);
    const int count =
        std::min({static_cast<int>(columns.size()), listed.FieldCount(), static_cast<int>(totals.size())});
    for (int i = 0; i < count; ++i) {
        if (!columns[static_cast<size_t>(i)] || columns[static_cast<size_t>(i)]->lscp_tot == 0) continue;
        const FieldDef& field = *listed.FieldAt(i);
        // Narrower than the test in FormatListRow: Extended fields are summed there but get no
        // total here.
        if (field.type != FieldType::Number && field.type != FieldType::Money) continue;
        Place(line, *columns[static_cast<size_t>(i)],
              NumberText(field, totals[static_cast<size_t>(i)]).View());
    }
    return line;
}

// The checks that can end in NoColumns or Empty come before the first AddControl, so in those
// cases the job is left as it was.
ListReportBuild BuildListReport(const Table& listed, int configuration, PrintJob& job) {
    const Table* configurations = Table::Lookup(ListReportRecord::kTableName);
    const std::optional<ListReportRecord> list =
        configurations ? configurations->GetByCode<ListReportRecord>(configuration) : std::nullopt;
    if (!list) return ListReportBuild::NoColumns;
    const ListColumns columns = LoadListColumns(listed, configuration);
    if (std::none_of(columns.begin(), columns.end(), [](const auto& column) { return column.has_value(); }))
        return ListReportBuild::NoColumns;
    const bool totalled = std::any_of(columns.begin(), columns.end(),
                                      [](const auto& column) { return column && column->lscp_tot != 0; });

    const std::vector<ListFieldRule> rules = ListFieldRules(columns);
    const std::vector<const uint8_t*> records = SelectListRecords(listed, rules);
    if (records.empty()) return ListReportBuild::Empty;

    const int width = std::clamp(list->lst_cols, 0, kMaxListLineWidth);
    std::vector<double> totals(columns.size(), 0.0);
    job.AddControl(PrintCode::StartDocument);
    for (const uint8_t* record : records) {
        AddListLine(job, FormatListRow(listed, columns, width, record, totals).View());
    }
    // One column marked for totals is enough for the rule and the totals line, which has to follow
    // the rows that fill the sums.
    if (totalled) {
        job.AddRule(1);
        AddListLine(job, FormatListTotals(listed, columns, width, totals).View());
    }
    job.AddControl(PrintCode::EndDocument);
    return ListReportBuild::Built;
}

String ListPrinterKey(const Table& listed) {
    const std::string_view name = listed.Name().View();
    // Without a dot, rfind gives npos and adding 1 wraps to 0, so the whole name is kept.
    return "LISTAGEM" + String(name.substr(name.rfind('.') + 1));
}

void PrintListReport(const Table& listed, int configuration, int printer) {
    PrintJob job;
    switch (BuildListReport(listed, configuration, job)) {
        case ListReportBuild::Built:
            job.Send(printer);
            return;
        case ListReportBuild::Empty:
            (void)ErrorBox(ErrorType::Database, Translate("Empty Report."));
            return;
        case ListReportBuild::NoColumns:
            return;
    }
}

// The two tables are handled separately: column records are erased even when the configuration
// itself is not found.
void DeleteListReport(int configuration) {
    if (Table* configurations = Table::Lookup(ListReportRecord::kTableName)) {
        if (std::optional<ListReportRecord> list =
                configurations->GetByCode<ListReportRecord>(configuration)) {
            (void)configurations->Erase(&*list, true);
            (void)configurations->Save();
        }
    }
    Table* columns = Table::Lookup(ListReportColumnRecord::kTableName);
    if (!columns) return;
    // Going backwards keeps the indexes still to be visited right even if an erase moves the later
    // records down.
    for (int i = columns->Count() - 1; i >= 0; --i) {
        std::optional<ListReportColumnRecord> column = columns->GetAt<ListReportColumnRecord>(i);
        if (column && column->lscp_doc == configuration) (void)columns->Erase(&*column, true);
    }
    (void)columns->Save();
}

/*
 * Runs the queries of a report definition and lays their result tables out as text lines.
 * BuildReportData yields one table per sub-report: a listing runs its query once, while the others
 * run it for each day and join the days together. FormatReportData calls it, then loads the format
 * levels of each sub-report and passes through the records, writing rows, headers and totals where
 * break fields change. Queries find their tables through names bound in the ReportContext, which
 * holds bare pointers, so bindings are cut back before the tables they point to go away. Texts are
 * translated through the current report dictionary, which has to be set beforehand.
 */
#include "documents/reports/report_engine.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "data/params/parameters.h"
#include "data/query/query_language.h"
#include "documents/day/day_documents.h"
#include "documents/reports/report_column.h"
#include "foundation/core/error_types.h"
#include "foundation/format/numbers.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/translation/dictionary.h"
#include "foundation/translation/translate.h"
#include "ui/components/bar.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/window.h"

namespace {

// Not owned: whoever sets it keeps the dictionary alive and puts the previous one back. Null means
// that only the program's own translations apply.
const Dictionary* current_report_dictionary = nullptr;

constexpr int kTextValueSize = 128;  // texts of values and break fields: up to 127 characters
constexpr int kDefaultLayoutWidth = 40;
// Starting values that lie beyond the figures expected in a report, so the first value added
// replaces both.
constexpr double kEmptyMaximum = -1e200;
constexpr double kEmptyMinimum = 1e200;

// The sizes are compared first because std::equal here takes its length from a alone and would
// read past a shorter b. The casts matter since tolower is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The element's text, or the parameter's text when the element names a parameter.
String IndirectText(const XmlNode* node, std::string_view path, const IniFile& parameters,
                    const char* fallback) {
    const XmlNode* found = node ? node->Find(path) : nullptr;
    if (!found) return String(fallback);
    String text = found->Text();
    // One step of indirection only: the parameter's value is returned as it is, even if it names
    // another parameter. With a parameter COLS holding 80, an element text "COLS" gives "80",
    // while "80" normally stays "80".
    if (!text.IsEmpty()) {
        if (std::optional<String> value = parameters.Get("%s", text.CStr())) return *value;
    }
    return text;
}

// The fallback stands in for a missing element only. An element that is present but empty or not
// numeric reads as 0, because strtol finds no digits.
int IndirectInt(const XmlNode* node, std::string_view path, const IniFile& parameters, int fallback) {
    const XmlNode* found = node ? node->Find(path) : nullptr;
    if (!found) return fallback;
    const String text = IndirectText(node, path, parameters, "");
    return static_cast<int>(std::strtol(text.CStr(), nullptr, 10));
}

enum class Aggregate : uint8_t { None = 0, Sum = 1, Count = 2, Max = 3, Min = 4, Average = 5 };

// An empty or unknown name gives None, so a misspelt aggregate leaves the field without one.
Aggregate AggregateByName(const String& name) {
    static constexpr std::pair<const char*, Aggregate> kNames[] = {
        {"SUM", Aggregate::Sum}, {"COUNT", Aggregate::Count},     {"MAX", Aggregate::Max},
        {"MIN", Aggregate::Min}, {"AVERAGE", Aggregate::Average},
    };
    for (const auto& [text, aggregate] : kNames)
        if (SameName(name.View(), text)) return aggregate;
    return Aggregate::None;
}

// Running figures over a group. The number of values is kept by the level and passed to Of, since
// it is the same for all fields of a level. Adding 4 and 10 gives sum 14, maximum 10, minimum 4
// and, with count 2, average 7.
struct Accumulator {
    double sum = 0;
    double maximum = kEmptyMaximum;
    double minimum = kEmptyMinimum;

    void Add(double value) {
        sum += value;
        maximum = std::max(maximum, value);
        minimum = std::min(minimum, value);
    }
    double Of(Aggregate aggregate, int count) const {
        // With no values the starting maximum and minimum would show, and the average would divide
        // by zero.
        if (count == 0) return 0;
        switch (aggregate) {
            case Aggregate::Sum:
                return sum;
            case Aggregate::Count:
                return count;
            case Aggregate::Max:
                return maximum;
            case Aggregate::Min:
                return minimum;
            case Aggregate::Average:
                return sum / count;
            case Aggregate::None:
                break;
        }
        return 0;
    }
};

// One column of a level. A left or width of -1 means "not given" and is settled by LoadLevel once
// all fields of the level are known. The totals run until the level's footer is written, the
// summaries only from one row of the level to the next.
struct FormatField {
    int left = -1, width = -1, line = 0;
    String format;
    Aggregate total = Aggregate::None;
    int total_line = 0, total_left = -1, total_width = -1;
    String total_format;
    Aggregate summary = Aggregate::None;
    bool breaks = false;
    int field = 0;
    Accumulator totals, summaries;
};

// One nesting level of the layout, level 0 being the outermost. The header, background and footer
// pointers lead into the report definition, which must outlive the level. row_position and
// header_position are indexes into the output lines: where the level's next row and its header are
// to be inserted.
struct FormatLevel {
    int row_lines = 1;
    int width = kDefaultLayoutWidth;
    const XmlNode* header = nullptr;
    const XmlNode* background = nullptr;
    const XmlNode* footer = nullptr;
    int row_position = 0, header_position = 0;
    // Source records, not printed lines: record_count since the totals were last emptied,
    // group_count since the level's last row as well.
    int record_count = 0, group_count = 0;
    std::vector<FormatField> fields;

    void EmptyTotals() {
        record_count = 0;
        group_count = 0;
        for (FormatField& field : fields) field.totals = field.summaries = Accumulator();
    }
};

// The "@" format: the kind of the result field.
String FormatOfField(const FieldDef& field) {
    switch (field.type) {
        case FieldType::Text:
            return "C";
        case FieldType::Date:
            return "D";
        case FieldType::Money:
            return "M";
        case FieldType::Number:
            return field.decimal == 0 ? "I" : "F";
        case FieldType::Calculated:
            return "F";
        default:
            return "I";
    }
}

// Takes the widest layout that fits into the columns, or the narrowest of all when none fits. With
// layouts of 40, 80 and 132, 100 columns choose 80 and 30 columns choose 40. Of equal widths the
// first one wins. Null only when the level has no layout.
const XmlNode* ChooseLayout(const XmlNode& level, const IniFile& parameters, int columns) {
    const XmlNode* best = nullptr;
    const XmlNode* smallest = nullptr;
    int best_width = 0, smallest_width = 0;
    for (const auto& child : level.Children()) {
        if (!SameName(child->Name().View(), "layout")) continue;
        const int width = IndirectInt(child.get(), "width", parameters, kDefaultLayoutWidth);
        if (width <= columns && (!best || width > best_width)) {
            best = child.get();
            best_width = width;
        }
        if (!smallest || width < smallest_width) {
            smallest = child.get();
            smallest_width = width;
        }
    }
    return best ? best : smallest;
}

enum class LoadResult : uint8_t { Loaded, Failed };

// Fills the level from its definition and the chosen layout in two passes: the first reads what is
// given, the second works out missing places, which depend on the neighbouring fields. On failure
// the level may be partly filled and must not be rendered.
LoadResult LoadLevel(const XmlNode& node, const Table& result, const IniFile& parameters, int columns,
                     FormatLevel& level) {
    const XmlNode* definitions = node.Find("fields");
    if (!definitions) return LoadResult::Failed;
    const XmlNode* layout = ChooseLayout(node, parameters, columns);
    if (!layout) return LoadResult::Failed;
    level.width = IndirectInt(layout, "width", parameters, kDefaultLayoutWidth);
    level.header = layout->Find("header");
    level.background = layout->Find("background");
    level.footer = layout->Find("footer");
    const XmlNode* positions = layout->Find("fields");

    if (definitions->ChildCount() > kMaxLevelFields) {
        QueueError(static_cast<ErrorType>(0), Translate("Invalid report"));
        return LoadResult::Failed;
    }
    for (int j = 0; j < definitions->ChildCount(); ++j) {
        const XmlNode* definition = definitions->Child(j);
        // Definitions and positions are paired by index alone, so both lists must keep the same
        // order. A definition without its position makes the whole report invalid.
        const XmlNode* position = positions ? positions->Child(j) : nullptr;
        if (!definition || !position) {
            QueueError(static_cast<ErrorType>(0), Translate("Invalid report"));
            return LoadResult::Failed;
        }
        const String name = IndirectText(definition, "field", parameters, "");
        std::optional<int> index = result.FindField(name.View());
        // A qualified name that is not found as a whole is tried by its last part:
        // "articles.price" becomes "price".
        if (const size_t dot = name.View().rfind('.'); !index && dot != std::string_view::npos)
            index = result.FindField(name.View().substr(dot + 1));
        if (!index) {
            QueueError(ErrorType::Database,
                       TranslateFormat("%s is not a valid field name.", name.CStr()).CStr());
            return LoadResult::Failed;
        }
        FormatField field;
        field.field = *index;
        field.left = IndirectInt(position, "left", parameters, -1);
        field.width = IndirectInt(position, "width", parameters, -1);
        field.line = IndirectInt(position, "line", parameters, 0);
        field.format = IndirectText(definition, "format", parameters, "@");
        field.total_format = field.format;
        field.summary = AggregateByName(IndirectText(definition, "summary", parameters, ""));
        field.total = AggregateByName(IndirectText(definition, "total", parameters, ""));
        field.breaks = IndirectInt(definition, "break", parameters, 0) != 0;
        if (field.total != Aggregate::None) {
            const XmlNode* total = position->Find("total");
            // Without a "total" element the total takes the place of the field itself. That place
            // may still be -1 here and is then settled in the second pass.
            field.total_left = IndirectInt(total, "left", parameters, field.left);
            field.total_width = IndirectInt(total, "width", parameters, field.width);
            field.total_line = IndirectInt(total, "line", parameters, field.line);
        }
        if (field.line < 0) field.line = 0;
        if (field.line >= level.row_lines) level.row_lines = field.line + 1;
        level.fields.push_back(std::move(field));
    }

    for (size_t j = 0; j < level.fields.size(); ++j) {
        FormatField& field = level.fields[j];
        // A field without a left starts after the furthest end of the placed fields on its line.
        // Beside a field at 0 of width 10 it gets left 10. Fields are settled in order, so those
        // placed earlier in this pass count too.
        if (field.left == -1) {
            int left = 0;
            for (size_t o = 0; o < level.fields.size(); ++o) {
                const FormatField& other = level.fields[o];
                if (o == j || other.line != field.line || other.left < 0) continue;
                left = std::max(left, other.left + std::max(other.width, 0));
            }
            field.left = left;
        }
        // A field without a width reaches to the nearest field on its right, or to the last
        // column. In 40 columns, left 10 with a neighbour at 25 gives 15, and without a neighbour
        // 30.
        if (field.width == -1) {
            int width = columns - field.left;
            for (size_t o = 0; o < level.fields.size(); ++o) {
                const FormatField& other = level.fields[o];
                if (o == j || other.line != field.line || other.left <= field.left) continue;
                width = std::min(width, other.left - field.left);
            }
            field.width = width;
        }
        // Settled before the total format below, which takes over the field's format when it is
        // "@" as well.
        if (field.format.Equals("@")) field.format = FormatOfField(*result.FieldAt(field.field));
        if (field.total != Aggregate::None) {
            if (field.total_left == -1) field.total_left = field.left;
            if (field.total_width == -1) field.total_width = field.width;
            if (field.total_format.Equals("@")) field.total_format = field.format;
        }
    }
    return LoadResult::Loaded;
}

// Aggregates are computed as double and then turned into the type the format expects: an average
// of 2.6 stays 2.6 for "F" and becomes 3 for "I".
FieldValue AggregateValue(const Accumulator& set, Aggregate aggregate, int count, std::string_view format) {
    const double value = set.Of(aggregate, count);
    switch (ReportKindOf(format)) {
        case ReportValueKind::Number:
            return FieldValue(value);
        case ReportValueKind::Integer:
            return FieldValue(static_cast<int32_t>(RoundToInt(value)));
        case ReportValueKind::Text:
            break;
    }
    return FieldValue(FormatCompact(value));
}

String TranslatedText(const FieldValue& value) {
    return ReportText(ConvertValue(value, ValueKind::Text).Text().CStr());
}

// Writes the formatted value into the line from left, its blanks leaving the line as it is.
void WriteValue(std::string& line, const String& formatted, int left) {
    std::string text(formatted.View());
    for (char& c : text)
        if (c == '\\') c = '|';
    const size_t a = text.find_last_not_of(' ') == std::string::npos ? 0 : text.find_last_not_of(' ') + 1;
    const size_t first = text.find_first_not_of(' ');
    const size_t b = first == std::string::npos || a == 0 ? 0 : a - first;
    if (left < 0) left = 0;
    size_t at = static_cast<size_t>(left) + (a - b);
    for (size_t i = 0; i < b && at < line.size(); ++i, ++at) line[at] = text[a - b + i];
}

// Cuts the trailing blanks from the caller's line itself, so nothing may be written into that line
// afterwards.
String FinishLine(std::string& line) {
    const size_t end = line.find_last_not_of(' ');
    line.resize(end == std::string::npos ? 0 : end + 1);
    return String(std::string_view(line));
}

// A line of full width that values can be written into at any column. The start text is translated
// first and cut if it is longer than the line.
std::string BlankLine(const char* start) {
    std::string line(kReportLineWidth, ' ');
    if (start) {
        const String text = ReportText(start);
        line.replace(
            0, std::min<size_t>(static_cast<size_t>(text.Length()), line.size()),
            text.View().substr(0, std::min<size_t>(static_cast<size_t>(text.Length()), line.size())));
    }
    return line;
}

// Inserts the row at the level's row_position rather than at the end, because an outer level's row
// is written after the inner rows that belong below it. The position moves on with each line, so
// the lines of a row stay in order.
void RenderLevelRow(FormatLevel& level, const Table& table, const uint8_t* record, ReportLines& output) {
    const int backgrounds = level.background ? level.background->ChildCount() : 0;
    for (int i = 0; i < level.row_lines; ++i) {
        std::string line =
            BlankLine(backgrounds > 0
                          ? level.background->Child((level.record_count * level.row_lines + i) % backgrounds)
                                ->Text()
                                .CStr()
                          : nullptr);
        for (const FormatField& field : level.fields) {
            if (field.line != i) continue;
            FieldValue value(0);
            // A summary field shows its aggregate over the records since the level's last row; any
            // other field shows the value of the record at hand.
            if (field.summary != Aggregate::None) {
                value =
                    AggregateValue(field.summaries, field.summary, level.group_count, field.format.View());
            } else {
                value = table.GetFieldAs(record, field.field, ReportFieldKind(field.format.View()),
                                         kTextValueSize);
            }
            if (!field.format.IsEmpty() && std::toupper(static_cast<unsigned char>(field.format[0])) == 'T')
                value = FieldValue(TranslatedText(value));
            WriteValue(line, FormatReportColumn(value, field.format.View(), field.width), field.left);
        }
        const int at = std::clamp(level.row_position, 0, static_cast<int>(output.size()));
        output.insert(output.begin() + at, FinishLine(line));
        level.row_position = at + 1;
    }
}

// Appends the footer at the end of the output, so the level's last row must have been written
// already. Each footer line takes the totals whose total_line matches its index. A level that has
// counted no records writes nothing.
void RenderLevelTotals(const FormatLevel& level, ReportLines& output) {
    if (!level.footer || level.record_count == 0) return;
    for (int i = 0; i < level.footer->ChildCount(); ++i) {
        std::string line = BlankLine(level.footer->Child(i)->Text().CStr());
        for (const FormatField& field : level.fields) {
            if (field.total == Aggregate::None || field.total_line != i) continue;
            const FieldValue value =
                AggregateValue(field.totals, field.total, level.record_count, field.total_format.View());
            WriteValue(line, FormatReportColumn(value, field.total_format.View(), field.total_width),
                       field.total_left);
        }
        output.push_back(FinishLine(line));
    }
}

// Headers are inserted after the group's rows exist, at the line where the group began. This
// shifts all later lines down, so positions below it have to be set again, as FormatRecords does
// after each record.
void InsertHeader(const FormatLevel& level, ReportLines& output) {
    if (!level.header || level.record_count == 0) return;
    int at = std::clamp(level.header_position, 0, static_cast<int>(output.size()));
    for (int i = 0; i < level.header->ChildCount(); ++i) {
        std::string line = BlankLine(level.header->Child(i)->Text().CStr());
        output.insert(output.begin() + at++, FinishLine(line));
    }
}

// Compares record r with its successor s and returns the outermost level with a changed break
// field. The result is -1 when there is no successor, which closes all levels, and the number of
// levels when nothing changed. Fields are compared as text, cut to the same size as printed
// values.
int FindBreakLevel(const std::vector<FormatLevel>& levels, const Table& table, const uint8_t* r,
                   const uint8_t* s) {
    if (!s) return -1;
    for (size_t v = 0; v < levels.size(); ++v) {
        for (const FormatField& field : levels[v].fields) {
            if (!field.breaks) continue;
            if (!table.GetText(r, field.field, kTextValueSize)
                     .Equals(table.GetText(s, field.field, kTextValueSize)))
                return static_cast<int>(v);
        }
    }
    return static_cast<int>(levels.size());
}

// One pass over the records, which must come sorted by the break fields, since a group ends
// wherever a value changes. Take level 0 breaking on department, level 1 on article, and records
// (A,x), (A,y), (B,z). After x only level 1 gets a row. After y level 1 gets its row, header and
// totals, and row A is inserted above them. After z both levels are closed.
void FormatRecords(std::vector<FormatLevel>& levels, const Table& table, ReportLines& output) {
    const int n = static_cast<int>(levels.size());
    for (FormatLevel& level : levels) {
        level.EmptyTotals();
        level.row_position = level.header_position = 0;
    }
    const int count = table.Count();
    for (int at = 0; at < count; ++at) {
        const uint8_t* r = table.RecordAt(at);
        const uint8_t* s = at + 1 < count ? table.RecordAt(at + 1) : nullptr;
        // Each record counts for all levels, whether or not a row is printed for it.
        for (FormatLevel& level : levels) {
            ++level.record_count;
            ++level.group_count;
            for (FormatField& field : level.fields) {
                if (field.total == Aggregate::None && field.summary == Aggregate::None) continue;
                const double value = table.GetFieldAs(r, field.field, ValueKind::Double).Double();
                field.totals.Add(value);
                field.summaries.Add(value);
            }
        }
        const int k = FindBreakLevel(levels, table, r, s);
        // Goes from the innermost level outwards. Levels inside k have ended their group and get a
        // row, header and totals; level k gets a row and carries on. When k equals n no row is
        // written, so records with equal break fields merge into one row.
        for (int v = n - 1; v >= k && v >= -1; --v) {
            // With k = -1 the loop also reaches v = -1, which is no level.
            if (v < 0) break;
            FormatLevel& level = levels[static_cast<size_t>(v)];
            RenderLevelRow(level, table, r, output);
            if (v > k) {
                InsertHeader(level, output);
                RenderLevelTotals(level, output);
                level.EmptyTotals();
            }
        }
        // Level k stays open: its totals go on, but its summaries start afresh for the next row.
        // With a SUM summary, values 3 and 4 merged into one row print 7, and the next row starts
        // from 0.
        if (k >= 0 && k < n) {
            FormatLevel& level = levels[static_cast<size_t>(k)];
            level.group_count = 0;
            for (FormatField& field : level.fields) field.summaries = Accumulator();
        }
        // Taken after all insertions for this record. The next rows of level k and the levels
        // inside it belong at the end, and the inner levels also start new groups there. Outer
        // levels keep their positions, as their rows have to land above what was just written.
        const int lines = static_cast<int>(output.size());
        for (int i = std::max(k, 0); i < n; ++i) {
            levels[static_cast<size_t>(i)].row_position = lines;
            if (i > k) levels[static_cast<size_t>(i)].header_position = lines;
        }
    }
}

// The "Progress" window of a build, with its bar in percent of the counted steps.
class BuildProgress {
  public:
    explicit BuildProgress(int total)
        : total_(std::max(total, 1)),
          window_(10, 25, 45, 6, Translate("Progress")),
          bar_(&window_, 1, 1, 43, -1, nullptr, 100, 0) {
        window_.show(false);
    }
    ~BuildProgress() { window_.hide(); }
    BuildProgress(const BuildProgress&) = delete;
    BuildProgress& operator=(const BuildProgress&) = delete;

    void Step() {
        ++done_;
        // Whole percent, rounded down: step 3 of 8 shows 37. More steps than counted leave the bar
        // at 100.
        bar_.SetValue(std::min(100, done_ * 100 / total_));
    }

  private:
    int total_;
    int done_ = 0;
    // Must stay declared before bar_, which is constructed with a pointer to it.
    Window window_;
    Bar bar_;
};

void LetTheProgramRun() { RunScheduler(0, true, Restriction::Restricted, "BuildReportData"); }

// A missing query element gives an empty table rather than an error. The query sees the parameters
// and all tables bound at this moment, and its texts are translated through ReportText.
Table RunQuery(const XmlNode* query, ReportContext& context) {
    if (!query) return Table();
    QueryInputs inputs;
    inputs.parameters = &context.parameters;
    inputs.queries = &context.tables;
    inputs.translator = [](const String& text) { return ReportText(text.CStr()); };
    return ExecuteQuery(query->Text().View(), inputs).table;
}

// The part after the last dot: "day.sales" gives "sales". Without a dot, -1 + 1 starts at 0 and
// keeps the whole name.
String ShortName(const String& name) {
    const int dot =
        name.View().rfind('.') == std::string_view::npos ? -1 : static_cast<int>(name.View().rfind('.'));
    return String(name.View().substr(static_cast<size_t>(dot + 1)));
}

// A sub-report without a "listing" element counts as a listing.
bool IsListing(const XmlNode& sub_report) { return sub_report.GetInt("listing", 1) != 0; }

}  // namespace

// The name becomes a parameter that refers to the table by its index, so the count has to be read
// before the table is appended: with two tables bound, the third gets "Query(2)". Only the pointer
// is kept, so the table must stay in place while it is bound.
void ReportContext::Bind(std::string_view name, Table* table) {
    parameters.Set(name, String::Format("Query(%d)", tables.Count()).CStr());
    tables.Append(table);
}

Table* ReportContext::BindOwned(std::string_view name, Table table) {
    // Held through unique_ptr so that the table's address stays the same when the vector grows.
    owned.push_back(std::make_unique<Table>(std::move(table)));
    Bind(name, owned.back().get());
    return owned.back().get();
}

// Drops the tables bound last and never lengthens the list. The parameters naming them are left in
// place, so those names must not be used until they are bound again.
void ReportContext::TruncateTables(int count) {
    if (count < tables.Count()) tables.SetCount(std::max(count, 0));
}

void SetCurrentReportDictionary(const Dictionary* dictionary) { current_report_dictionary = dictionary; }
const Dictionary* CurrentReportDictionary() { return current_report_dictionary; }

String ReportLanguage() { return GetParamText("MAINLG", "en-GB"); }

void LoadReportDictionary(const ReportDefinition& definition, Dictionary& dictionary) {
    // Clearing first lets one dictionary be used for several definitions in turn, and leaves it
    // empty for a definition without its own.
    dictionary.Clear();
    if (const XmlNode* tree = definition.Find("dictionary")) dictionary.LoadXml(*tree);
    (void)dictionary.SelectLanguage(ReportLanguage().View());
}

// The report's own dictionary goes first. Getting the same text back is taken as "no translation",
// and the program's dictionary is asked instead.
String ReportText(const char* text) {
    const String language = ReportLanguage();
    if (current_report_dictionary) {
        const char* translated = current_report_dictionary->TranslateTo(text, language.View());
        if (std::string_view(translated) != std::string_view(text)) return String(translated);
    }
    return String(TranslateTo(text, language.View()));
}

// The previous pointer is saved before the new one is set, so scopes can be nested as long as they
// end in reverse order.
ScopedReportDictionary::ScopedReportDictionary(const ReportDefinition& definition)
    : dictionary_(std::make_unique<Dictionary>()), previous_(current_report_dictionary) {
    LoadReportDictionary(definition, *dictionary_);
    current_report_dictionary = dictionary_.get();
}

ScopedReportDictionary::~ScopedReportDictionary() { current_report_dictionary = previous_; }

// A definition without sub-reports counts as all listings, since nothing in it needs the day loop.
bool AllSubReportsAreListings(const ReportDefinition& definition) {
    const XmlNode* sub_reports = definition.Find("sub-reports");
    if (!sub_reports) return true;
    for (const auto& sub_report : sub_reports->Children())
        if (!IsListing(*sub_report)) return false;
    return true;
}

// Appends one table per sub-report to results, in the order of the definition. The days come from
// the parameters date_start to date_end; day_list only sizes the progress bar. With all_listings
// set the day loop is skipped, and the tables of other sub-reports stay empty.
ReportResult BuildReportData(const ReportDefinition& definition, ReportContext& context, bool all_listings,
                             std::span<const DayNumber> day_list, std::vector<Table>& results) {
    const XmlNode* sub_reports = definition.Find("sub-reports");
    if (!sub_reports) {
        ErrorBox(ErrorType::Syntax, Translate("The report file doesn't contain a sub-report section."));
        return ReportResult::Failed;
    }
    const int days =
        static_cast<int>(std::count_if(day_list.begin(), day_list.end(), [](DayNumber d) { return d > 0; }));
    int steps = 0;
    // A listing takes one step; the others count a daily query and a union per day, plus one for
    // the post-process. One listing and one daily sub-report over 3 days make 1 + 7 = 8.
    for (const auto& sub_report : sub_reports->Children()) steps += IsListing(*sub_report) ? 1 : 2 * days + 1;
    BuildProgress progress(steps);

    const XmlNode* global_queries = definition.Find("global_daily_queries");
    // Sized once for all queries, because pointers to its elements are bound and would dangle if
    // the vector grew.
    std::vector<Table> global_tables(global_queries ? static_cast<size_t>(global_queries->ChildCount()) : 0);

    // The caller's vector may already hold tables, so sub-report i is found at first_result + i.
    const size_t first_result = results.size();
    for (const auto& sub_report : sub_reports->Children()) {
        Table result;
        if (IsListing(*sub_report)) {
            result = RunQuery(sub_report->Find("query"), context);
            progress.Step();
        }
        // Also pushed for sub-reports that are not listings, so that the indexes match when the
        // day loop fills them.
        results.push_back(std::move(result));
    }

    DayDocuments documents;
    bool any_day = false;
    if (!all_listings) {
        // Each day binds its tables above this mark and drops them again at its end, while tables
        // bound by the caller stay.
        const int base = context.tables.Count();
        for (DayNumber day = context.parameters.GetInt("date_start");
             day <= context.parameters.GetInt("date_end"); ++day) {
            if (context.parameters.Has("fiscal_date_start") || context.parameters.Has("fiscal_date_end"))
                documents.SetDateRange(context.parameters.GetInt("fiscal_date_start"),
                                       context.parameters.GetInt("fiscal_date_end"));
            documents.OpenDay(day);
            context.parameters.SetInt(day, "date_current");
            for (const String& name : documents.TableNames())
                if (Table* table = documents.FindTable(name.View()))
                    context.Bind(ShortName(name).View(), table);
            // Each result is bound as soon as it exists, so a global query can use those before
            // it, and the sub-reports can use them all.
            for (int g = 0; g < static_cast<int>(global_tables.size()); ++g) {
                const XmlNode* query = global_queries->Child(g);
                global_tables[static_cast<size_t>(g)] = RunQuery(query, context);
                context.Bind(query->Name().View(), &global_tables[static_cast<size_t>(g)]);
            }
            for (int i = 0; i < sub_reports->ChildCount(); ++i) {
                const XmlNode* sub_report = sub_reports->Child(i);
                if (IsListing(*sub_report)) continue;
                Table& result = results[first_result + static_cast<size_t>(i)];
                Table daily = RunQuery(sub_report->Find("query"), context);
                progress.Step();
                LetTheProgramRun();
                // On the first day there is nothing to join, so the day's table becomes the
                // result. any_day is set only after the loop over the sub-reports, so each of them
                // starts this way.
                if (!any_day) {
                    result.Assign(daily, true);
                    continue;
                }
                const int before = context.tables.Count();
                // A copy, because result is overwritten by the query that reads "_total".
                Table total(result);
                context.Bind("_total", &total);
                context.Bind("_daily", &daily);
                const XmlNode* union_query = sub_report->Find("query_union");
                QueryInputs inputs;
                inputs.parameters = &context.parameters;
                inputs.queries = &context.tables;
                inputs.translator = [](const String& text) { return ReportText(text.CStr()); };
                result =
                    ExecuteQuery(union_query ? union_query->Text().View() : "Union(_total,_daily)", inputs)
                        .table;
                progress.Step();
                LetTheProgramRun();
                // total and daily end with this pass, so their bindings have to go first.
                context.TruncateTables(before);
            }
            any_day = true;
            context.TruncateTables(base);
        }
    }
    documents.Close();

    // Runs once over the joined days and not at all when no day was handled. The day's tables are
    // no longer bound here, so the query works from "_total" and what the caller has bound.
    if (any_day) {
        for (int i = 0; i < sub_reports->ChildCount(); ++i) {
            const XmlNode* sub_report = sub_reports->Child(i);
            const XmlNode* post = sub_report->Find("post_process");
            if (IsListing(*sub_report) || !post) continue;
            Table& result = results[first_result + static_cast<size_t>(i)];
            const int before = context.tables.Count();
            Table total(result);
            context.Bind("_total", &total);
            result = RunQuery(post, context);
            progress.Step();
            LetTheProgramRun();
            context.TruncateTables(before);
        }
    }
    return ReportResult::Done;
}

// Appends one set of lines per sub-report to outputs. On failure the sets appended so far remain
// there, so the caller must go by the result and not by the number of outputs.
ReportResult FormatReportData(const ReportDefinition& definition, ReportContext& context, bool all_listings,
                              std::span<const DayNumber> day_list, std::vector<ReportLines>& outputs,
                              int columns) {
    std::vector<Table> results;
    if (BuildReportData(definition, context, all_listings, day_list, results) != ReportResult::Done)
        return ReportResult::Failed;
    const XmlNode* sub_reports = definition.Find("sub-reports");
    for (int i = 0; i < sub_reports->ChildCount(); ++i) {
        outputs.emplace_back();
        const Table& result = results[static_cast<size_t>(i)];
        // The empty set of lines added above stays, so outputs keep the order of the sub-reports.
        // The format section is not looked at in this case.
        if (result.IsEmpty()) continue;
        const XmlNode* sub_report = sub_reports->Child(i);
        const XmlNode* format = sub_report->Find("format");
        if (!format) {
            ErrorBox(ErrorType::Syntax, Translate("The report section doesn't have a format section"));
            return ReportResult::Failed;
        }
        int n = format->ChildCount();
        // Can only lower the number of levels, dropping the innermost ones: with 3 levels defined,
        // 2 keeps the outer two and 5 keeps all three. Zero or less leaves the sub-report without
        // lines.
        if (sub_report->Find("format_levels"))
            n = std::min(n, IndirectInt(sub_report, "format_levels", context.parameters, n));
        if (n < 1) continue;
        std::vector<FormatLevel> levels(static_cast<size_t>(n));
        for (int v = 0; v < n; ++v)
            if (LoadLevel(*format->Child(v), result, context.parameters, columns,
                          levels[static_cast<size_t>(v)]) != LoadResult::Loaded)
                return ReportResult::Failed;
        FormatRecords(levels, result, outputs.back());
    }
    return ReportResult::Done;
}

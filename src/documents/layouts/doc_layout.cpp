/*
 * Prints the lines of requests and bills in columns placed by the records of a layout table. A
 * record with field code 0 describes the document, with its width and flags; the others each place
 * one field. PrintDocConfigLines reads the first kind, then prints heading, lines and components.
 * Heading and lines both go through PrintConfiguredLine, which draws a line into column arrays and
 * sends it as runs of equal attributes. The available table is shared state, so
 * DisableFiscalRequestPrices has to run before the printing it should affect.
 */
#include "documents/layouts/doc_layout.h"

#include <algorithm>
#include <array>

#include "data/catalogue/parameter_records.h"
#include "documents/templates/doc_template.h"
#include "foundation/core/error_types.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/translation/translate.h"

namespace {
constexpr LayoutFieldInfo kFields[kLayoutFieldCount] = {
    {"Quantity", "Qty", 8},
    {"Short Name", "Name", 16},
    {"Product", "Product", 39},
    {"Code", "Cod", 7},
    {"Unit Price", "Price\ashortfield", 16},
    {"Total Price", "Total", 16},
    {"Tax Code", "VAT", 3},
    {"Tax", "VAT", 8},
    {"Sub-total", "SubT\aSubtotal", 16},
    {"Total w/ Discount", "Total", 16},
    {"Discount", "Discount", 16},
};

// Which codes 1-11 each type can print: requests 1-6 and 9, bills 1-8, 10 and 11.
bool available[2][kLayoutFieldCount] = {
    {true, true, true, true, true, true, false, false, true, false, false},
    {true, true, true, true, true, true, true, true, false, true, true},
};

constexpr int kMaxLineWidth = 127;
constexpr int kSingleSizeBelow = 30;  // lines narrower than this print wholly in double size
constexpr int kValidationColumns = 100;

const Table* LayoutTable() { return Table::Lookup(DocLayoutRecord::kTableName); }

// Records are read only when their size equals that of DocLayoutRecord. A missing table fails here
// too, which spares callers a null test.
bool HasLayoutShape(const Table* table) {
    return table && table->RecordSize() == static_cast<int>(sizeof(DocLayoutRecord));
}

std::optional<DocLayoutRecord> LayoutRecord(int type, int document, int field,
                                            const Table* table = LayoutTable()) {
    if (!HasLayoutShape(table)) return std::nullopt;
    return table->Get<DocLayoutRecord>({type, document, field});
}

// The field records of a document, in table order.
std::vector<DocLayoutRecord> FieldRecords(int type, int document, const Table* table = LayoutTable()) {
    std::vector<DocLayoutRecord> records;
    if (!HasLayoutShape(table)) return records;
    for (int i = 0; i < table->Count(); ++i) {
        std::optional<DocLayoutRecord> record = table->GetAt<DocLayoutRecord>(i);
        // Leaves out code 0, the document's own record. Codes above 11 still pass, so callers
        // check the range.
        if (record && record->cd_tipo == type && record->cd_doc == document && record->cd_campo != 0)
            records.push_back(*record);
    }
    return records;
}

bool Available(int type, int code) { return IsLayoutFieldAvailable(type, code); }

void Emit(PrintJob& job, PrintCode code) { job.AddControl(code); }

// Switches the printer from attribute `from` to `to`.
void SwitchAttributes(PrintJob& job, int from, int to) {
    // Compares each attribute by itself, so only a change is sent: going from emphasis to emphasis
    // with double size sends DoubleOn alone.
    if ((from & kFieldEmphasis) != (to & kFieldEmphasis))
        Emit(job, to & kFieldEmphasis ? PrintCode::RedOn : PrintCode::RedOff);
    if ((from & kFieldDouble) != (to & kFieldDouble))
        Emit(job, to & kFieldDouble ? PrintCode::DoubleOn : PrintCode::DoubleOff);
}

void FramedClose(PrintJob& job) {
    Emit(job, PrintCode::UnderlineOff);
    Emit(job, PrintCode::LineFeed);
    Emit(job, PrintCode::Separator);
}
}  // namespace

// Clamping keeps the index inside the array: code 0 gives Quantity and 20 gives Discount, so a
// caller that must tell bad codes apart checks first.
const LayoutFieldInfo& LayoutField(int code) { return kFields[std::clamp(code, 1, kLayoutFieldCount) - 1]; }

bool IsLayoutFieldAvailable(int type, int code) {
    if (type < 0 || type > 1 || code < 1 || code > kLayoutFieldCount) return false;
    return available[type][code - 1];
}

void DisableFiscalRequestPrices() {
    if (!(CountryFlags & kCountryCertifiedDocuments)) return;
    // Takes unit price, total price and sub-total away from requests, and nothing here puts them
    // back. PrintConfiguredLine then passes over them in headings and lines alike.
    for (int code : {5, 6, 9}) available[kLayoutRequest][code - 1] = false;
}

void PrintConfiguredLine(PrintJob& job, int type, int document, const ConfigLineRecord& line, int width,
                         bool free_text) {
    width = std::clamp(width, 0, kMaxLineWidth);
    // The line's columns, on the stack: a receipt prints many such lines.
    std::array<char, kMaxLineWidth> columns;
    std::array<int, kMaxLineWidth> attributes{};
    std::array<bool, kMaxLineWidth> second_half{};  // the second column of a double-size character
    columns.fill(' ');
    // Text outside the line is dropped column by column, and where fields overlap the later record
    // wins.
    auto put = [&](int column, char c, int attribute, bool second) {
        if (column < 0 || column >= width) return;
        columns[column] = c;
        attributes[column] = attribute;
        second_half[column] = second;
    };

    if (free_text) {
        const String& text = line.Field(3);
        for (int i = 0; i < text.Length(); ++i) put(5 + i, text[i], 0, false);
    } else {
        for (const DocLayoutRecord& field : FieldRecords(type, document)) {
            int code = field.cd_campo;
            if (!Available(type, code)) continue;
            const String& text = line.Field(code);
            int size = field.cd_size;
            // A field of size 8 with a text of 5 characters has offset 0 for left, 1 for centre
            // and 3 for right. Longer text loses its end, and a negative size prints nothing.
            int n = std::min(text.Length(), std::max(size, 0));
            int align = field.cd_flags & kFieldAlignMask;
            int offset = align == kFieldAlignLeft     ? 0
                         : align == kFieldAlignCentre ? (size - n) / 2
                                                      : size - n;
            int attribute = field.cd_flags & (kFieldEmphasis | kFieldDouble);
            // A narrow line is printed in double size as a whole, so a field's own double flag
            // must not switch that off midway.
            if (width < kSingleSizeBelow) attribute &= ~kFieldDouble;
            bool is_double = (attribute & kFieldDouble) != 0;
            // The size counts characters, and a double one fills two columns. In size 5 at cd_col
            // 10, a right-aligned text of 2 characters has offset 3, doubled to 6, and starts at
            // index 9 + 6 = 15.
            if (is_double) offset *= 2;
            int column = field.cd_col - 1 + offset;
            for (int i = 0; i < n; ++i) {
                if (is_double) {
                    // Both columns hold the character, but the second is marked and not sent, so
                    // one printed character accounts for two columns.
                    put(column++, text[i], attribute, false);
                    put(column++, text[i], attribute, true);
                } else {
                    put(column++, text[i], attribute, false);
                }
            }
        }
    }

    // Blanks at either end take the attributes of the text beside them, so that attributes change
    // only inside the text.
    int first = 0, last = width - 1;
    while (first < width && columns[first] == ' ') ++first;
    while (last >= 0 && columns[last] == ' ') --last;
    // On a blank line first equals width and last is -1; the extra tests keep either from being
    // used as an index.
    for (int i = 0; i < first && first < width; ++i) attributes[i] = attributes[first];
    for (int i = last + 1; i < width && last >= 0; ++i) attributes[i] = attributes[last];

    bool whole_double = width < kSingleSizeBelow && !free_text;
    if (whole_double) Emit(job, PrintCode::DoubleOn);
    int current = 0;
    char run[kMaxLineWidth];
    int run_length = 0;
    for (int i = 0; i < width; ++i) {
        // The text collected so far belongs to the old attributes, so it must go out before they
        // are switched.
        if (attributes[i] != current) {
            job.AddText(std::string_view(run, static_cast<size_t>(run_length)));
            run_length = 0;
            SwitchAttributes(job, current, attributes[i]);
            current = attributes[i];
        }
        if (!second_half[i]) run[run_length++] = columns[i];
    }
    job.AddText(std::string_view(run, static_cast<size_t>(run_length)));
    // Leaves the printer plain, which the next call takes for granted by starting from attribute
    // 0.
    SwitchAttributes(job, current, 0);
    if (whole_double) Emit(job, PrintCode::DoubleOff);
}

// Puts the labels into a line record and prints it like any other line, so that they get the
// position and alignment of the data below them.
void PrintConfiguredHeading(int type, int document, PrintJob& job, int width) {
    ConfigLineRecord heading;
    for (const DocLayoutRecord& field : FieldRecords(type, document)) {
        if (field.cd_campo < 1 || field.cd_campo > kLayoutFieldCount) continue;
        const LayoutFieldInfo& info = LayoutField(field.cd_campo);
        String label = Translate(info.long_label);
        // The long label is used only if it fits: at size 5 an untranslated Quantity, with 8
        // letters, gives way to Qty.
        if (field.cd_size < label.Length()) label = Translate(info.short_label);
        heading.Field(field.cd_campo) = label.Mid(0, std::min(label.Length(), info.text_width - 1));
    }
    Emit(job, PrintCode::UnderlineOn);
    PrintConfiguredLine(job, type, document, heading, width, false);
    FramedClose(job);
}

void PrintDocConfigLines(int type, int document, const std::vector<ConfigLineRecord>& lines, PrintJob& job,
                         bool print_heading) {
    std::optional<DocLayoutRecord> layout = LayoutRecord(type, document, 0);
    if (!layout) {
        QueueError(ErrorType::Printing, Translate("Invalid document type in document configuration."));
        return;
    }
    int width = layout->cd_col;
    bool headed = false;
    if (print_heading && !(layout->cd_flags & kLayoutNoFieldNames)) {
        PrintConfiguredHeading(type, document, job, width);
        headed = true;
    }
    // Tested after the heading, so a document without details can still print its heading.
    if (layout->cd_flags & kLayoutNoDetails) return;

    std::vector<const ConfigLineRecord*> sorted;
    for (const ConfigLineRecord& line : lines) sorted.push_back(&line);
    std::stable_sort(sorted.begin(), sorted.end(), [](const ConfigLineRecord* a, const ConfigLineRecord* b) {
        // Only the low 31 bits count: 0x80000005 sorts as 5. Lines with equal keys keep the order
        // they came in.
        return (a->sort_key & INT32_MAX) < (b->sort_key & INT32_MAX);
    });
    for (size_t i = 0; i < sorted.size(); ++i) {
        const ConfigLineRecord& line = *sorted[i];
        bool last = i + 1 == sorted.size();
        bool has_component = std::any_of(line.components.begin(), line.components.end(),
                                         [](const auto& c) { return c.print; });
        // The closing underline belongs to the last text printed: if this line has a printed
        // component, the last of those takes it instead.
        if (last && headed && !has_component) {
            Emit(job, PrintCode::UnderlineOn);
            PrintConfiguredLine(job, type, document, line, width, line.IsFreeText());
            FramedClose(job);
        } else {
            PrintConfiguredLine(job, type, document, line, width, line.IsFreeText());
            Emit(job, PrintCode::LineFeed);
        }
        // Found beforehand because components that are not printed may follow it: with print flags
        // on, off, on, off it is 2. At -1 the loop below does nothing.
        int last_component = -1;
        for (int c = 0; c < static_cast<int>(line.components.size()); ++c)
            if (line.components[c].print) last_component = c;
        for (int c = 0; c <= last_component; ++c) {
            const ConfigLineRecord::Component& component = line.components[c];
            if (!component.print) continue;
            int room = std::max(width - 4, 0);
            bool framed = last && headed && c == last_component;
            if (framed) Emit(job, PrintCode::UnderlineOn);
            // The text is padded or cut to room, so that the underline spans the full width: 4 +
            // 36 columns for a width of 40.
            job.AddText(String::Format("    %-*.*s", room, room, component.text.CStr()).View());
            if (framed)
                FramedClose(job);
            else
                Emit(job, PrintCode::LineFeed);
        }
    }
}

bool ValidateDocumentLayout(int document) {
    const Table* table = LayoutTable();
    return !HasLayoutShape(table) || ValidateDocumentLayout(*table, document);
}

bool ValidateDocumentLayout(const Table& table, int document) {
    if (!(CountryFlags & kCountryCertifiedDocuments)) return true;
    if (!LayoutRecord(kLayoutBill, document, 0, &table)) return true;
    bool taken[kValidationColumns] = {};
    int widths[kLayoutFieldCount + 1] = {};
    for (const DocLayoutRecord& field : FieldRecords(kLayoutBill, document, &table)) {
        int from = field.cd_col, to = field.cd_col + field.cd_size - 1;
        bool free = true;
        for (int column = from; column <= to; ++column)
            if (column >= 0 && column < kValidationColumns && taken[column]) free = false;
        // The first record to claim its columns keeps them. A later one that touches any of them
        // gets no width here and so counts as missing below.
        if (!free) continue;
        for (int column = from; column <= to; ++column)
            if (column >= 0 && column < kValidationColumns) taken[column] = true;
        if (field.cd_campo >= 1 && field.cd_campo <= kLayoutFieldCount)
            widths[field.cd_campo] = field.cd_size;
    }
    struct Rule {
        int code, other, minimum, reported;
    };
    // A rule holds if either code reaches the minimum: Short Name or Product needs a size of 7,
    // and the warning names Product. A rule for a single field repeats its code.
    constexpr Rule kRules[] = {{8, 8, 2, 8}, {2, 3, 7, 3}, {1, 1, 3, 1}, {6, 10, 5, 6}};
    for (const Rule& rule : kRules) {
        if (widths[rule.code] >= rule.minimum || widths[rule.other] >= rule.minimum) continue;
        QueueWarning(
            TranslateFormat("Document %d: Field '%s' is either missing, too small (minimum size is %d) or "
                            "overlaps with other fields",
                            document, Translate(LayoutField(rule.reported).long_label), rule.minimum)
                .CStr());
        return false;
    }
    return true;
}

void FillDefaultDocLayouts(Table& table) {
    struct Row {
        int tipo, doc, campo, col, size, flags;
    };
    // Document 1 for both types, each with a record 0 of width 40. The bill's fields cover columns
    // 1-5, 7-25, 27-31 and 32-40, which ends exactly at the width and meets the minimum sizes in
    // ValidateDocumentLayout.
    constexpr Row kRows[] = {
        {0, 1, 0, 40, 1, 0x201}, {0, 1, 1, 1, 5, 4},  {0, 1, 3, 7, 34, 2}, {1, 1, 0, 40, 1, 0x231},
        {1, 1, 1, 1, 5, 4},      {1, 1, 3, 7, 19, 2}, {1, 1, 8, 27, 5, 4}, {1, 1, 6, 32, 9, 4},
    };
    for (const Row& row : kRows) {
        DocLayoutRecord record;
        record.cd_tipo = row.tipo;
        record.cd_doc = row.doc;
        record.cd_campo = row.campo;
        record.cd_col = row.col;
        record.cd_size = row.size;
        record.cd_flags = row.flags;
        (void)table.Put(&record, true);
    }
}

/*
 * Fills the body of the day report: document numbers, net totals, taxes, discounts, offers and
 * sales per hour, appended to the job in that order. PrintDayTotals runs the sections and the
 * options decide which of them appear. DocumentNumberRanges and SalesByHour only collect figures
 * from the open day's tables, and the print functions lay them out. The externals flag is handed
 * down to the totals and the hourly sales, so one call covers one of the two groups of documents.
 */
#include "closing/reports/day_totals.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "closing/reports/family_totals.h"
#include "closing/reports/report_money.h"
#include "closing/reports/sold_lines.h"
#include "closing/reports/tax_table.h"
#include "data/catalogue/document_records.h"
#include "data/params/parameters.h"
#include "data/tables/record_declaration.h"
#include "data/tables/table.h"
#include "documents/day/day_documents.h"
#include "documents/jobs/print_job.h"
#include "documents/templates/field_codes.h"
#include "foundation/format/numbers.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/translation/translate.h"
#include "sales/pricing/prices.h"

namespace {

constexpr int kSalesDocumentHash = 1;  // `doc_type` of the signature records of sales documents
constexpr int kHours = 24;
constexpr int kFirstHourOfDay = 6;
constexpr int kBarLength = 24;

// Expects the ranges of a type to stand next to each other, since title and prefix are renewed
// only when the type changes. Type 0 is skipped and previous_type starts at 0, so the first range
// printed always gets its title.
void PrintNumbering(PrintJob& job, const DayDocuments& docs) {
    const std::vector<NumberRange> ranges = DocumentNumberRanges(docs);
    int previous_type = 0;
    String prefix;
    for (const NumberRange& range : ranges) {
        if (range.doc_type == 0) continue;
        if (range.doc_type != previous_type) {
            job.AddLine(DocumentTypeTitle(range.doc_type, 0).View());
            prefix = DocumentSeriesPrefix(range.doc_type).value_or(String());
            previous_type = range.doc_type;
        }
        job.AddLine(String::Format("%6s %5s %15d %2s  %d", prefix.CStr(), range.series.CStr(), range.first,
                                   Translate("to"), range.last)
                        .View());
    }
    if (!ranges.empty()) job.AddRule(1);
}

void PrintTotalLine(PrintJob& job, const char* caption, double value) {
    // The format itself is translated, so each translation has to keep %-20s and %14s in this
    // order.
    job.AddLine(
        String::Format(Translate("TOTAL %-20s%14s"), caption, FormatReportMoney(value).CStr()).View());
    job.AddControl(PrintCode::LineFeed);
    job.AddControl(PrintCode::LineFeed);
}

void PrintSectionBreak(PrintJob& job) {
    job.AddControl(PrintCode::LineFeed);
    job.AddRule(1);
    job.AddControl(PrintCode::LineFeed);
}

FamilySelection SelectionOf(const DayTotalsOptions& options, FamilyTotalKind kind, bool externals) {
    FamilySelection selection;
    selection.origin = options.origin;
    selection.kind = kind;
    // Offers are never split by zero value, whatever the option says.
    selection.separate_zero = kind == FamilyTotalKind::Offer ? false : options.separate_zero;
    selection.externals = externals;
    return selection;
}

// Between 1 and 24 only types 4, 7 and 21 are left out; anything outside that range is refused
// too.
bool IsInvoicedType(int doc_type) {
    return doc_type == 1 || doc_type == 2 || doc_type == 3 || doc_type == 5 || doc_type == 6 ||
           (doc_type >= 8 && doc_type <= 20) || (doc_type >= 22 && doc_type <= 24);
}

// The hour of a "hh:mm" closing time, held inside the day.
int HourOf(const char* closing_hour) {
    // Takes at most two characters, and the second only if the first isn't the terminator. "14:05"
    // gives 14, "9:30" gives 9 because atoi stops at the colon, an empty time gives 0 and "27:00"
    // is held at 23.
    char digits[3] = {closing_hour[0], closing_hour[0] != '\0' ? closing_hour[1] : '\0', '\0'};
    return std::clamp(std::atoi(digits), 0, kHours - 1);
}

// Hours in the order of the business day: position 0 is 06:00, position 23 is 05:00.
int HourAt(int position) { return (position + kFirstHourOfDay) % kHours; }

}  // namespace

std::vector<NumberRange> DocumentNumberRanges(const DayDocuments& docs) {
    if (!docs.fdocheader) return {};
    // Every document with the series of its signature record, or none when the record is missing;
    // then the first and last number of each type and series.
    const Table no_signatures(TableDef(DocSignRecord::kTableName, FieldsOf<DocSignRecord>()));
    // The empty table has the same fields, so the join still yields an invoice_series column when
    // the day has no signature table. Filtering before the join keeps signature records of other
    // kinds from adding rows to a document.
    const Table signatures =
        (docs.fdochash ? *docs.fdochash : no_signatures).FilterInt("doc_type", '=', kSalesDocumentHash);
    const Table series = docs.fdocheader->LeftJoin(signatures, "process", "number");
    // doc_number is selected twice because Group applies one operation per column, MIN to the
    // first copy and MAX to the second; NameFields tells them apart. Numbers 5, 7 and 6 of one
    // type and series become the range 5 to 7, so a gap inside a range doesn't show.
    const Table numbers = NameFields(series.Select("doc_type,invoice_series,doc_number,doc_number"),
                                     "doc_type,invoice_series,min_number,max_number")
                              .Group("GROUP,GROUP,MIN,MAX");
    std::vector<NumberRange> out;
    out.reserve(numbers.Count());
    for (int i = 0; i < numbers.Count(); ++i) {
        const uint8_t* row = numbers.RecordAt(i);
        out.push_back({numbers.GetIntByName(row, "doc_type"), numbers.GetStringByName(row, "invoice_series"),
                       numbers.GetIntByName(row, "min_number"), numbers.GetIntByName(row, "max_number")});
    }
    return out;
}

HourlySales SalesByHour(const DayDocuments& docs, bool externals) {
    HourlySales sales;
    if (!docs.fdocheader) return sales;
    for (int i = 0; i < docs.fdocheader->Count(); ++i) {
        const std::optional<DocHeaderRecord> header = docs.fdocheader->GetAt<DocHeaderRecord>(i);
        if (!header || header->canceled || !IsInvoicedType(header->doc_type) ||
            !PassesExternalsTest(*header, externals))
            continue;
        const int hour = HourOf(header->closing_hour);
        sales.total[hour] += header->total;
        // Marked separately from the sum, so an hour whose sales and refunds cancel out to zero
        // still counts as used.
        sales.used[hour] = true;
    }
    return sales;
}

// Prints every hour from the first used to the last, in business-day order, including empty ones
// between. Sales at 23 and 01 sit at positions 17 and 19, so the lines are 23, 00 and 01. With no
// used hour nothing is printed, not even the title.
void PrintSalesPerHour(PrintJob& job, const HourlySales& sales) {
    int first = -1;
    int last = -1;
    double best = 0;
    for (int position = 0; position < kHours; ++position) {
        const int hour = HourAt(position);
        if (!sales.used[hour]) continue;
        if (first < 0) first = position;
        last = position;
        // best starts at 0, so a day of refunds alone leaves it at 0; the test against 0.001 below
        // then avoids a division by zero.
        best = std::max(best, sales.total[hour]);
    }
    if (first < 0) return;

    job.AddControl(PrintCode::LineFeed);
    job.AddCentred(Translate("SALES PER HOUR"));
    job.AddControl(PrintCode::LineFeed);
    static constexpr char kBar[] = "########################";
    // Ties the drawn bar to the scale, so the best hour fills exactly kBarLength marks.
    static_assert(sizeof kBar - 1 == kBarLength);
    for (int position = first; position <= last; ++position) {
        const int hour = HourAt(position);
        const double sum = sales.total[hour];
        // An hour of refunds has a negative sum and no bar.
        const int length = best < 0.001 ? 0 : std::clamp(RoundToInt(sum * kBarLength / best), 0, kBarLength);
        // length is passed twice, as width and as precision, and so cuts kBar to size. With a best
        // hour of 200, an hour of 50 gets 50 * 24 / 200 = 6 marks.
        job.AddLine(
            String::Format("%02d%13s %-*.*s", hour, FormatReportMoney(sum).CStr(), length, length, kBar)
                .View());
    }
    job.AddControl(PrintCode::LineFeed);
}

void PrintDayTotals(PrintJob& job, const DayDocuments& docs, const DayTotalsOptions& options,
                    bool externals) {
    // An origin of -1 takes in all origins. For a single origin the area results, the net total
    // line and the first tax table are left out.
    const bool every_origin = options.origin == -1;
    const bool by_area = every_origin && options.area_level != 0;

    if (GetParamInt("ADNUMD", 0) != 0) PrintNumbering(job, docs);

    // Prints the family lines and returns their sum, which is kept until the area results are out
    // so that the total stands below both.
    const double net = PrintFamilyTotals(job, docs, options.family_level,
                                         SelectionOf(options, FamilyTotalKind::Net, externals));
    if (every_origin) {
        if (by_area) PrintAreaResults(job, docs, options.area_level, FamilyTotalKind::Net, externals);
        PrintTotalLine(job, Translate("NET TOTALS"), net);
        // Tax tables belong to the pass over normal documents only; the value returned isn't
        // needed here.
        if (!externals) (void)PrintTaxTable(job, docs, options.discounts_detailed, false, false);
    }

    // Discounts and offers each repeat the net pattern of families, areas and total. Their total
    // lines appear for a single origin as well, unlike the net one.
    if (options.discounts_detailed) {
        PrintSectionBreak(job);
        const double discounts = PrintFamilyTotals(
            job, docs, options.family_level, SelectionOf(options, FamilyTotalKind::Discount, externals));
        if (by_area) PrintAreaResults(job, docs, options.area_level, FamilyTotalKind::Discount, externals);
        PrintTotalLine(job, Translate("DISCOUNT TOTALS"), discounts);
        job.AddRule(1);
        job.AddControl(PrintCode::LineFeed);
        const double offers = PrintFamilyTotals(job, docs, options.family_level,
                                                SelectionOf(options, FamilyTotalKind::Offer, externals));
        if (by_area) PrintAreaResults(job, docs, options.area_level, FamilyTotalKind::Offer, externals);
        PrintTotalLine(job, Translate("OFFER TOTALS"), offers);
        if (!externals) (void)PrintTaxTable(job, docs, true, true, false);
    }

    if (options.sales_per_hour) PrintSalesPerHour(job, SalesByHour(docs, externals));
}

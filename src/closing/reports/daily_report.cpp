/*
 * Builds and prints the report of a business day, and keeps the signed tax records of closed days.
 * A report is one job filled from top to bottom: template header, titles, one or two passes of
 * PrintDayTotals, template footer. The tax side turns the day's VAT map into records, each signed
 * over a text that ends with the signature stored before it. Signing and checking both take that
 * text from DayClosureSignedText, and the search functions rely on the table being sorted by date.
 */
#include "closing/reports/daily_report.h"

#include <cstring>

#include "closing/reports/report_money.h"
#include "closing/reports/tax_table.h"
#include "data/catalogue/local_options.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "documents/day/daily_grand_total.h"
#include "documents/day/day_documents.h"
#include "documents/templates/field_codes.h"
#include "documents/templates/template_printing.h"
#include "foundation/crypto/document_signature.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"

namespace {

Table* DayClosures() { return Table::Lookup(DayClosureRecord::kTableName); }

// A record that can't be read counts as day 0, so the search below places it before every positive
// day.
DayNumber DateAt(const Table& closures, int i) {
    const std::optional<DayClosureRecord> record = closures.GetAt<DayClosureRecord>(i);
    return record ? record->date : 0;
}

}  // namespace

// Stored signatures cover this exact text, so a change of field order, decimals or separators
// makes existing records fail DayClosureVerifies. A rate of 20 on a base of 100 contributes
// "20.00;20.00;100.00": rate, tax, base.
String DayClosureSignedText(const DayClosureRecord& record, std::string_view previous_hash) {
    const PackedDate date = DayToDate(record.date);
    // The view need not end in a zero byte, which %s requires, hence the copy.
    const String previous(previous_hash);
    return String::Format("%02d/%02d/%04d;%0.2f;%0.2f;%0.2f;%d;%s", date.Month(), date.Day(),
                          date.Year() % 10000, record.tax, record.tax_value, record.base,
                          static_cast<int>(record.rec_timestamp), previous.CStr());
}

bool DayClosureVerifies(const DayClosureRecord& record, std::string_view previous_hash) {
    // strnlen stops at the field's size, so a hash that fills the field without a terminator is
    // not read past its end.
    const std::string_view hash(record.hash, strnlen(record.hash, sizeof(record.hash)));
    return VerifyDocumentSignature(DayClosureSignedText(record, previous_hash).View(), hash);
}

// Binary search for the lower bound. With records dated 10, 10, 12, day 10 gives 0, day 11 gives 2
// and day 13 gives 3, which is Count() and not a valid position.
int FirstDayClosureFrom(const Table& closures, DayNumber day) {
    int low = 0;
    int high = closures.Count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (DateAt(closures, middle) < day) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

String LastDayClosureHashBefore(const Table& closures, DayNumber day) {
    const int at = FirstDayClosureFrom(closures, day);
    if (at == 0) return String();
    const std::optional<DayClosureRecord> last = closures.GetAt<DayClosureRecord>(at - 1);
    return last ? String(std::string_view(last->hash, strnlen(last->hash, sizeof(last->hash)))) : String();
}

DayClosureResult WriteDayClosureTaxes(DayNumber day, const Table* headers, const Table* details) {
    Table* closures = DayClosures();
    if (!closures) return DayClosureResult::NoTable;

    VatMap map;
    AccumulateVatMap(map, headers, details, false, false);
    if (map.count == 0) return DayClosureResult::NoTaxedSale;
    // Signing follows the table's key order (date, then rate), so a later walk through the table
    // meets the records in the order they were chained.
    map.SortByRate();

    DayClosureRecord record{};
    record.date = day;
    // Taken once before the loop, so all rates of one close carry the same timestamp.
    record.rec_timestamp = static_cast<decltype(record.rec_timestamp)>(ProgramLocalSeconds());

    // The chain continues from the last record in key order, which is the last one written.
    String previous = LastDayClosureHashBefore(*closures, INT32_MAX);
    bool refused = false;
    // The map's entries are numbered from 1 to count.
    for (int i = 1; i <= map.count; ++i) {
        const VatEntry& entry = map.entries[i];
        record.tax = entry.rate;
        record.tax_value = entry.vat;
        record.base = entry.base;
        std::memset(record.hash, 0, sizeof(record.hash));
        const std::optional<String> hash =
            SignDocumentText(DayClosureSignedText(record, previous.View()).View());
        if (!hash) return DayClosureResult::NotSigned;
        // At most size - 1 characters are copied, so the last byte keeps the zero set by memset
        // and ends the string.
        std::strncpy(record.hash, hash->CStr(), sizeof(record.hash) - 1);
        if (closures->Insert(&record) != EditResult::Done) {
            refused = true;
            continue;
        }
        // Moves on only after a successful insert. With rates 5, 10 and 20 where 10 is refused,
        // the record for 20 is signed over the hash of 5.
        previous = *hash;
    }
    // Runs after a refused rate too, so Refused can still mean that the other rates were stored.
    if (closures->Save() == Table::SaveResult::Failed) refused = true;
    return refused ? DayClosureResult::Refused : DayClosureResult::Written;
}

// The tables belong to docs, so the result is taken before Close.
DayClosureResult WriteDayClosureTaxes(DayNumber day) {
    DayDocuments docs;
    docs.OpenDay(day);
    const DayClosureResult result = WriteDayClosureTaxes(day, docs.fdocheader, docs.fdocdetail);
    docs.Close();
    return result;
}

namespace {

constexpr int kDailyReportTemplate = 1536;  // document type 6, index 0

bool AnyAreaHandledExternally() {
    const Table* areas = Table::Lookup(LocalRecord::kTableName);
    if (!areas) return false;
    for (int i = 0; i < areas->Count(); ++i) {
        const std::optional<LocalRecord> area = areas->GetAt<LocalRecord>(i);
        if (area && HasLocalOption(*area, kLocalExternalSoftware)) return true;
    }
    return false;
}

DocumentContext DailyReportData(DayNumber day) {
    RefreshPrintDateTime();
    const PrintClock& clock = PrintDateTime();
    DocumentContext data;
    data.seconds = clock.seconds;
    data.minutes = clock.minutes;
    data.hours = clock.hours;
    data.day = clock.day;
    data.month = clock.month;
    data.year = clock.year;
    // Seconds since midnight: 14:05:30 gives 50730. The clock fields hold the moment of printing,
    // while day decides the serial and the grand total.
    data.time_of_day_seconds = clock.hours * 3600 + clock.minutes * 60 + clock.seconds;
    data.terminal = ThisTerminal.number;
    data.document_type_name = String(Translate("DAILY REPORT\acontrol data"));
    data.document_number = String::Format("%d", DailyGrandTotalSerial(day));
    const double grand_total = GrandTotalUpTo(day);
    data.total = {FormatReportMoney(grand_total), grand_total};
    return data;
}

}  // namespace

DailyReport BuildDailyReport(const DayDocuments& docs, const DailyReportOptions& options) {
    const DayNumber day = docs.Day();
    // Must come before DailyReportData, which already formats the grand total with
    // FormatReportMoney.
    SetReportMoneyMode(day);
    DailyReport report{PrintJob(), DailyReportData(day)};
    PrintJob& job = report.job;

    job.SetTitle(String::Format("%s [%s]", Translate("Daily Report"), FormatDate(day).CStr()).View());
    job.AddControl(PrintCode::StartDocument);
    // The false here selects the header part of the template; the call with true near the end adds
    // the footer.
    AddTemplateSection(job, kDailyReportTemplate, false, report.data);
    const bool final_report = options.closing || day < CurrentBusinessDay();
    job.AddDoubleCentredLine(Translate(final_report ? "REPORT" : "PRE-REPORT"));
    job.AddDoubleCentredLine(Translate("OF DAY"));
    job.AddRule(1);
    job.AddCentredLine(TranslateFormat("day %s", FormatDate(day).CStr()).View());
    job.AddRule(1);

    PrintDayTotals(job, docs, options, false);
    if (AnyAreaHandledExternally()) {
        job.AddControl(PrintCode::LineFeed);
        job.AddRule(1);
        job.AddControl(PrintCode::LineFeed);
        job.AddText(Translate("Records treated with external software:"));
        job.AddControl(PrintCode::LineFeed);
        job.AddControl(PrintCode::LineFeed);
        // Second pass over the same open day, this time with the externals flag set.
        PrintDayTotals(job, docs, options, true);
    }

    AddTemplateSection(job, kDailyReportTemplate, true, report.data);
    job.AddControl(PrintCode::EndDocument);
    return report;
}

void PrintDailyReport(DayNumber day, const DailyReportOptions& options, int printer) {
    DayDocuments docs;
    docs.OpenDay(day);
    DailyReport report = BuildDailyReport(docs, options);
    // The job goes out together with the data its template was expanded with, while the day is
    // still open.
    report.job.Send(printer == kDefaultReportPrinter ? ReportSystemPrinter() : printer, &report.data);
    docs.Close();
}

#pragma once
// The daily report of a business day, and the signed tax totals of closed days (dayclosures): one record per
// day and rate, each signed over its own figures and the signature of the record written before it, so that a
// changed, removed or reordered record breaks the chain from that record on.
#include <cstdint>
#include <string_view>

#include "closing/reports/cashier_reports.h"
#include "closing/reports/day_totals.h"
#include "data/catalogue/cash_records.h"
#include "documents/jobs/print_job.h"
#include "documents/templates/document_context.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

class DayDocuments;
class Table;

struct DailyReportOptions : DayTotalsOptions {
    bool closing = false;  // printed by the day close: titled "REPORT" even for the current day
};

// The report and the template data its header and footer were expanded with, which go with it to
// the printer.
struct DailyReport {
    PrintJob job;
    DocumentContext data;
};

// The daily report of the open day, not yet sent: titled "PRE-REPORT" while the day is the
// current business day and the report is not printed by the day close, else "REPORT". The body
// covers the normal documents, then, when some area is handled by external software, those.
DailyReport BuildDailyReport(const DayDocuments& docs, const DailyReportOptions& options);
// Opens the day, builds its report and sends it to printer, or to the terminal's system printer
// for kDefaultReportPrinter.
void PrintDailyReport(DayNumber day, const DailyReportOptions& options, int printer = kDefaultReportPrinter);

// The text a record's signature covers: "mm/dd/yyyy;tax;tax_value;base;rec_timestamp;previous".
[[nodiscard]] String DayClosureSignedText(const DayClosureRecord& record, std::string_view previous_hash);
// True when the record's hash is a valid signature of its text chained to previous_hash.
[[nodiscard]] bool DayClosureVerifies(const DayClosureRecord& record, std::string_view previous_hash);

// The position of the first record dated on or after day, by the table's key order (date, tax).
[[nodiscard]] int FirstDayClosureFrom(const Table& closures, DayNumber day);
// The hash of the last record written before day: the latest date, then its highest rate. Empty
// when there is none.
[[nodiscard]] String LastDayClosureHashBefore(const Table& closures, DayNumber day);

enum class [[nodiscard]] DayClosureResult : uint8_t{
    Written,      // every rate of the day is stored and the table saved
    NoTaxedSale,  // the day has no taxed sale; nothing is written
    NoTable,      // dayclosures is not open
    NotSigned,    // there is no usable signing key; nothing is written
    Refused,      // a rate of the day is already stored (reported by the data layer) or the save failed
};

// Stores the day's VAT map in dayclosures, one signed record per rate, lowest rate first. A rate
// already stored for the day is refused and left as it was; the chain then continues from the last
// record actually stored.
DayClosureResult WriteDayClosureTaxes(DayNumber day);
// The same over given document tables, for a day whose documents are already open.
DayClosureResult WriteDayClosureTaxes(DayNumber day, const Table* headers, const Table* details);

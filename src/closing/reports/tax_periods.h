#pragma once
// The tax period reports of the month and year closes: the signed day-closure records of a month
// (per day) or of a year (per month), each record's signature checked against the chain, a summary
// per rate and the grand total of every record up to the period's last day.
#include <optional>
#include <vector>

#include "data/catalogue/cash_records.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

class PrintJob;

enum class TaxPeriodKind : int {
    Month = 1,  // the calendar month of the date
    Year = 2,   // the year that starts on the date
};

struct TaxPeriod {
    DayNumber first = 0;
    DayNumber last = 0;
    String first_text;  // "dd/mm/yyyy"
    String last_text;
};

// The days a report covers. A year ends the day before the same date a year later (a start on 29
// February ends on 28 February). nullopt for a month outside 1..12 or a date that is not one.
[[nodiscard]] std::optional<TaxPeriod> TaxPeriodOf(TaxPeriodKind kind, PackedDate date);

// The records dated in [first, last], in key order (date, then tax).
[[nodiscard]] std::vector<DayClosureRecord> DayClosuresBetween(DayNumber first, DayNumber last);

// The sums of tax_value and base of every record dated on or before day.
struct TaxSums {
    double vat = 0;
    double base = 0;
};
[[nodiscard]] TaxSums SumDayClosureTaxes(DayNumber day);

// The report of the period as a print job; nullopt when the period has no records.
[[nodiscard]] std::optional<PrintJob> BuildTaxPeriodReport(TaxPeriodKind kind, PackedDate date);
// Prints it to this terminal's system printer, or shows "No records!" and prints nothing.
void PrintTaxPeriodReport(TaxPeriodKind kind, PackedDate date);

// The bodies of the two reports after the common head; previous_hash is the hash of the last record
// written before the period.
void PrintMonthPeriodReport(PrintJob& job, const std::vector<DayClosureRecord>& records,
                            const String& previous_hash);
void PrintYearPeriodReport(PrintJob& job, const std::vector<DayClosureRecord>& records,
                           const String& previous_hash);
// The summary per rate of records, closed by the total line of the given sums.
void PrintPeriodSummary(PrintJob& job, TaxSums sums, const std::vector<DayClosureRecord>& records);
// The totals of every record up to day.
void PrintGrandTotal(PrintJob& job, DayNumber day);

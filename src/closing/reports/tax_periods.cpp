/*
 * Builds the tax report of a month or a year from the day closure records and sends it to the
 * system printer. TaxPeriodOf fixes the dates, DayClosuresBetween collects the records, and the
 * month or year printer checks each one against the hash of the record before it while adding up
 * base and VAT. The order of the records therefore matters throughout: the hash chain, the day and
 * month breaks and the totals all depend on it. The grand total is read separately from the
 * closure table and reaches back before the period.
 */
#include "closing/reports/tax_periods.h"

#include <cmath>
#include <cstring>

#include "closing/reports/cashier_reports.h"
#include "closing/reports/daily_report.h"
#include "data/tables/record_declaration.h"
#include "data/tables/table.h"
#include "documents/jobs/print_job.h"
#include "foundation/format/money.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/dialogs/message_boxes.h"

namespace {

String DateText(DayNumber day) {
    const PackedDate date = DayToDate(day);
    return String::Format("%02d/%02d/%04d", date.Day(), date.Month(), date.Year());
}

// Amounts here follow the current currency directly, not the money mode of the cash reports.
String Money(double amount) { return FormatMoneyIn(CurrentMoneySettings().current_currency, amount, 0); }

// strnlen stops at the field's size, so a hash that fills the whole array without a terminating
// zero is still read within bounds.
String HashOf(const DayClosureRecord& record) {
    return String(std::string_view(record.hash, strnlen(record.hash, sizeof(record.hash))));
}

void ColumnHeading(PrintJob& job) {
    job.AddControl(PrintCode::UnderlineOn);
    job.AddText(Translate("Tax                Base                VAT"));
    job.AddControl(PrintCode::UnderlineOff);
    job.AddControl(PrintCode::LineFeed);
}

void ValueLine(PrintJob& job, double rate, double base, double vat) {
    // Widths 5 + 1 + 17 and 1 + 18 end the base in column 23 and the VAT in column 42. TotalLine
    // lines up with this as long as the translated word for the total has five characters.
    job.AddLine(String::Format("%5.2f %17s %18s", rate, Money(base).CStr(), Money(vat).CStr()));
}

void TotalLine(PrintJob& job, double base, double vat) {
    job.AddLine(String::Format("%s %17s %18s", Translate("Total"), Money(base).CStr(), Money(vat).CStr()));
}

void BoldCentred(PrintJob& job, const char* text) {
    job.AddControl(PrintCode::RedOn);
    job.AddCentredLine(text);
    job.AddControl(PrintCode::RedOff);
}

struct RateSums {
    double rate = 0;
    double base = 0;
    double vat = 0;
};
// The records dated in [first, last], projected on "tax,tax_value,base" and grouped by rate with the
// data layer, in rate order.
std::vector<RateSums> SumsPerRate(const std::vector<DayClosureRecord>& records, DayNumber first,
                                  DayNumber last) {
    // A private table with the closure layout, filled with the chosen records only, so the
    // grouping does not touch the registered closure table.
    Table period(TableDef(DayClosureRecord::kTableName, FieldsOf<DayClosureRecord>()));
    for (const DayClosureRecord& record : records)
        if (record.date >= first && record.date <= last) (void)period.Put(&record, false);
    const Table grouped = period.Select("tax,tax_value,base").Group("GROUP,SUM,SUM");
    std::vector<RateSums> out;
    for (const RecordRef& record : grouped.Records()) {
        // The projection puts the VAT in column 1 and the base in column 2, while RateSums wants
        // the base first, hence the order 0, 2, 1.
        out.push_back({grouped.GetDouble(record.Bytes(), 0), grouped.GetDouble(record.Bytes(), 2),
                       grouped.GetDouble(record.Bytes(), 1)});
    }
    return out;
}

void PrintHead(PrintJob& job, const TaxPeriod& period) {
    const DateAndTime now = UnixToDateTime(ProgramLocalSeconds());
    job.AddControl(PrintCode::StartDocument);
    job.AddCentredLine(String::Format("%s-%s", period.first_text.CStr(), period.last_text.CStr()));
    job.AddCentredLine(String::Format("%s %02d/%02d/%04d, %02d:%02d", Translate("Printed"), now.date.Day(),
                                      now.date.Month(), now.date.Year(), now.time.hours, now.time.minutes));
    job.AddControl(PrintCode::LineFeed);
    job.AddRule(1);
    job.AddDoubleCentredLine(Translate("Period Report"));
    job.AddControl(PrintCode::LineFeed);
    job.AddRule(1);
}

}  // namespace

// For a month the day of date is ignored: any date in February 2024 gives 01/02/2024 to
// 29/02/2024. A year starts on the date itself, so 15/03/2023 gives 15/03/2023 to 14/03/2024. An
// invalid month, or dates that do not form a range, give nullopt.
std::optional<TaxPeriod> TaxPeriodOf(TaxPeriodKind kind, PackedDate date) {
    TaxPeriod period;
    if (kind == TaxPeriodKind::Month) {
        const int month = date.Month();
        if (month < 1 || month > 12) return std::nullopt;
        period.first = DateToDay(date.Year(), month, 1);
        period.last = DateToDay(date.Year(), month, DaysInMonth(month, date.Year()));
    } else {
        period.first = DateToDay(date);
        // The same date a year later; 29 February runs into 1 March, so the year ends on the 28th.
        period.last = DateToDay(date.Year() + 1, date.Month(), date.Day()) - 1;
    }
    if (period.first <= 0 || period.last < period.first) return std::nullopt;
    period.first_text = DateText(period.first);
    period.last_text = DateText(period.last);
    return period;
}

std::vector<DayClosureRecord> DayClosuresBetween(DayNumber first, DayNumber last) {
    std::vector<DayClosureRecord> out;
    const Table* closures = Table::Lookup(DayClosureRecord::kTableName);
    if (!closures) return out;
    for (int i = FirstDayClosureFrom(*closures, first); i < closures->Count(); ++i) {
        const std::optional<DayClosureRecord> record = closures->GetAt<DayClosureRecord>(i);
        // Stopping at the first later date relies on the table being in date order. A record that
        // cannot be read ends the collection too.
        if (!record || record->date > last) break;
        out.push_back(*record);
    }
    return out;
}

TaxSums SumDayClosureTaxes(DayNumber day) {
    TaxSums sums;
    const Table* closures = Table::Lookup(DayClosureRecord::kTableName);
    if (!closures) return sums;
    // Asking for day + 1 makes the end exclusive, so all closures of day itself count, however
    // many rates it has. The sum starts at the first record of the table.
    const int end = FirstDayClosureFrom(*closures, day + 1);
    for (int i = 0; i < end; ++i) {
        const std::optional<DayClosureRecord> record = closures->GetAt<DayClosureRecord>(i);
        if (!record) continue;
        sums.vat += record->tax_value;
        sums.base += record->base;
    }
    return sums;
}

// sums must be the totals of the same records: it is printed as given under the lines per rate,
// which are computed here from records.
void PrintPeriodSummary(PrintJob& job, TaxSums sums, const std::vector<DayClosureRecord>& records) {
    job.AddControl(PrintCode::RedOn);
    job.AddCentredLine(Translate("Period summary"));
    job.AddControl(PrintCode::RedOff);
    job.AddControl(PrintCode::LineFeed);
    ColumnHeading(job);
    // The widest possible bounds switch the date filter off, so every record passed in is grouped.
    for (const RateSums& rate : SumsPerRate(records, INT32_MIN, INT32_MAX))
        ValueLine(job, rate.rate, rate.base, rate.vat);
    TotalLine(job, sums.base, sums.vat);
    job.AddControl(PrintCode::LineFeed);
}

// Covers every closure up to and including day, not just the period, so it can exceed the period
// summary above it.
void PrintGrandTotal(PrintJob& job, DayNumber day) {
    BoldCentred(job, Translate("Grand Total"));
    ColumnHeading(job);
    const TaxSums sums = SumDayClosureTaxes(day);
    TotalLine(job, sums.base, sums.vat);
    job.AddControl(PrintCode::LineFeed);
}

// Expects records in date order, with previous_hash taken from the closure before the first of
// them. A day with rates 10.00 and 20.00 has two records and prints one date heading, two value
// lines and one total.
void PrintMonthPeriodReport(PrintJob& job, const std::vector<DayClosureRecord>& records,
                            const String& previous_hash) {
    String previous = previous_hash;
    TaxSums day_sums;
    TaxSums period_sums;
    for (size_t i = 0; i < records.size(); ++i) {
        const DayClosureRecord& record = records[i];
        if (i == 0 || record.date != records[i - 1].date) {
            // A change of date closes the day before it, so its total must print before day_sums
            // is cleared. The first record has no day to close.
            if (i != 0) TotalLine(job, day_sums.base, day_sums.vat);
            day_sums = TaxSums{};
            job.AddControl(PrintCode::RedOn);
            job.AddLine(String::Format("%s %s", Translate("Date"), DateText(record.date).CStr()));
            job.AddControl(PrintCode::RedOff);
            ColumnHeading(job);
        }
        if (DayClosureVerifies(record, previous.View())) {
            ValueLine(job, record.tax, record.base, record.tax_value);
        } else {
            // The mark takes three characters from the base column, 14 instead of 17, so at a rate
            // of 20.00 the amounts still end in columns 23 and 42. A record that fails the check
            // still counts in the totals.
            job.AddLine(String::Format("%2.2f(x) %14s %18s", record.tax, Money(record.base).CStr(),
                                       Money(record.tax_value).CStr()));
        }
        // The chain goes on from the stored hash even when the record failed, so each following
        // record is judged against its own predecessor.
        previous = HashOf(record);
        day_sums.vat += record.tax_value;
        day_sums.base += record.base;
        period_sums.vat += record.tax_value;
        period_sums.base += record.base;
    }
    // No later date closes the last day, so its total prints after the loop.
    if (!records.empty()) TotalLine(job, day_sums.base, day_sums.vat);
    job.AddControl(PrintCode::LineFeed);
    PrintPeriodSummary(job, period_sums, records);
}

// Works in two passes because a month's heading carries the (x) mark: all its records must be
// checked before the first line of that month prints.
void PrintYearPeriodReport(PrintJob& job, const std::vector<DayClosureRecord>& records,
                           const String& previous_hash) {
    struct Month {
        int year = 0;
        int month = 0;
        bool failed = false;
        TaxSums sums;
    };
    std::vector<Month> months;
    String previous = previous_hash;
    TaxSums period_sums;
    for (const DayClosureRecord& record : records) {
        const PackedDate date = DayToDate(record.date);
        // The year is compared as well as the month, since a year starting mid-month touches 13
        // calendar months: 15/03/2023 to 14/03/2024 has a March at each end, printed apart.
        // Comparing with the last entry is enough for records in date order.
        if (months.empty() || months.back().year != date.Year() || months.back().month != date.Month()) {
            months.push_back({date.Year(), date.Month(), false, {}});
        }
        Month& month = months.back();
        // One failing record marks the whole month, and later records that verify do not clear it.
        if (!DayClosureVerifies(record, previous.View())) month.failed = true;
        previous = HashOf(record);
        month.sums.vat += record.tax_value;
        month.sums.base += record.base;
        period_sums.vat += record.tax_value;
        period_sums.base += record.base;
    }
    for (const Month& month : months) {
        // MonthName counts from 0, the stored month from 1.
        const char* name = MonthName(month.month - 1);
        job.AddControl(PrintCode::RedOn);
        job.AddLine(month.failed ? String::Format("(x)%s %04d", name, month.year)
                                 : String::Format("%s %04d", name, month.year));
        job.AddControl(PrintCode::RedOff);
        ColumnHeading(job);
        // Whole calendar months are enough as bounds even at the ends of the period, because
        // records holds nothing outside it.
        const DayNumber first = DateToDay(month.year, month.month, 1);
        const DayNumber last = DateToDay(month.year, month.month, DaysInMonth(month.month, month.year));
        for (const RateSums& rate : SumsPerRate(records, first, last))
            ValueLine(job, rate.rate, rate.base, rate.vat);
        TotalLine(job, month.sums.base, month.sums.vat);
    }
    job.AddControl(PrintCode::LineFeed);
    PrintPeriodSummary(job, period_sums, records);
}

// Gives nullopt both for a date without a valid period and for a period without closures, so a
// caller cannot tell them apart.
std::optional<PrintJob> BuildTaxPeriodReport(TaxPeriodKind kind, PackedDate date) {
    const std::optional<TaxPeriod> period = TaxPeriodOf(kind, date);
    if (!period) return std::nullopt;
    const std::vector<DayClosureRecord> records = DayClosuresBetween(period->first, period->last);
    if (records.empty()) return std::nullopt;
    const Table* closures = Table::Lookup(DayClosureRecord::kTableName);
    // The first record of the period is chained to the last closure before it. Without that hash
    // it could not be checked.
    const String previous = closures ? LastDayClosureHashBefore(*closures, period->first) : String();

    PrintJob job;
    PrintHead(job, *period);
    if (kind == TaxPeriodKind::Month) {
        PrintMonthPeriodReport(job, records, previous);
    } else {
        PrintYearPeriodReport(job, records, previous);
    }
    // Runs to the end of the period rather than to the present, so closures after the period do
    // not change the report.
    PrintGrandTotal(job, period->last);
    job.AddLine(Translate(kind == TaxPeriodKind::Month ? "(x) - Invalid signature in record"
                                                       : "(x) - Invalid signatures in the month"));
    job.AddControl(PrintCode::EndDocument);
    return job;
}

void PrintTaxPeriodReport(TaxPeriodKind kind, PackedDate date) {
    std::optional<PrintJob> job = BuildTaxPeriodReport(kind, date);
    if (!job) {
        (void)ErrorBox(ErrorType::Internal, Translate("No records!"));
        return;
    }
    job->Send(ReportSystemPrinter());
}

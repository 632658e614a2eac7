#pragma once
// Printing a report: binding a saved configuration's values, listing the days of the range, building
// and formatting the sub-reports for the printer's width, and laying the lines out in the document
// framed by the report template (type 10, index 0). The layout text comes from the report's own
// dictionary ("[text <columns>]"): "\r<n>" inserts the lines of sub-report n, "{name,type=X,width=N}"
// the value of a parameter, and every printed line goes through the template line printer.
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "documents/jobs/print_job.h"
#include "documents/reports/report_engine.h"
#include "documents/templates/document_context.h"

// Ranges longer than this many days are refused; more days with data than kLongRunDays ask first.
inline constexpr int kMaxReportRangeDays = 3650;
inline constexpr int kLongRunDays = 732;

// What a run needs of the devices and of the cash reports; connected at start-up. Unset: 40 columns
// and the current money settings.
struct ReportRunLinks {
    // The "COLUMNS" of the printer's device configuration (after its redirections), 0 when none.
    std::function<int(int printer)> printer_columns;
    // Sets the money mode for a report of that day; with nullopt, back to the current settings.
    std::function<void(std::optional<DayNumber> day)> set_money_mode;
};
void SetReportRunLinks(ReportRunLinks links);

// One entry per calendar day from start to end (an end before the start is the start): the day when
// it is the business day or has an archive, else its negation; only the start day when none has data.
// nullopt when the range is refused: longer than kMaxReportRangeDays ("Range too large!") or a long
// run that the user declined.
std::optional<std::vector<DayNumber>> BuildDayList(DayNumber start, DayNumber end);

// The document context of a report over the days: the clock, the grand-total serials, the employee.
DocumentContext ReportDocumentContext(std::span<const DayNumber> day_list);

// "{name,type=X,width=N}" parts replaced by the parameter's formatted value.
[[nodiscard]] String ExpandReportFields(std::string_view text, const IniFile& parameters);

// The rule, the runs of days with data as dates, and a rule.
void PrintReportDays(std::span<const DayNumber> day_list, PrintJob& job);

struct ReportPage {
    const IniFile& parameters;
    std::span<const ReportLines> outputs;
    std::span<const DayNumber> day_list;
    int columns = PrintJob::kLineWidth;
    bool fiscal_dates = false;
    DayNumber start = 0;
    DayNumber end = 0;
};
// Composes the printed report into job with the context.
void PrintReport(const ReportPage& page, PrintJob& job, const DocumentContext& context);

// The binding, the day list and the formatted lines of one run, for the printer's width.
struct PreparedReport {
    ReportContext context;
    std::vector<DayNumber> day_list;
    std::vector<ReportLines> outputs;
    bool fiscal_dates = false;
};
// Formats the bound report for the columns, its money in the mode of money_day.
ReportResult FormatPreparedReport(const ReportDefinition& definition, PreparedReport& report,
                                  DayNumber money_day, int columns);
// Steps 1-9 of a run: nullopt when binding, the range or formatting failed (already shown).
std::optional<PreparedReport> PrepareReport(const ReportDefinition& definition, const XmlNode* configuration,
                                            DayNumber& start, DayNumber& end, int columns);

// The printer's columns: its device configuration's "COLUMNS" after redirections, else 40.
int ReportColumns(int printer);

enum class [[nodiscard]] PrintResult : uint8_t{Printed, NotPrinted};
// Prints the report for a configuration's "data" over the days on the printer, titled title.
PrintResult RunReport(const ReportDefinition* definition, const XmlNode* configuration, DayNumber start,
                      DayNumber end, int printer, const String& title);

/*
 * Prints employee sessions, each taken as the range of abs_number values from a clock-in to its
 * clock-out, or without an upper end while the employee is still clocked in. PrintSessionReport
 * handles one session and returns its balance; PrintDaySessionsReport walks the clock-ins of a
 * day. Both set the shared money mode first, open the day's documents, and hand the same range to
 * the section printers for funds, cancellations, offers, consumption and families. The documents
 * stay open until the last section has read them.
 */
#include "closing/reports/session_reports.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <vector>

#include "cashday/cashiers/cashiers.h"
#include "closing/reports/employee_sections.h"
#include "closing/reports/family_totals.h"
#include "closing/reports/report_money.h"
#include "data/access/access_checks.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/employee_records.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "documents/day/day_documents.h"
#include "documents/jobs/print_job.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"

namespace {

constexpr int kSeeOwnSessions = 521;  // access operation: list one's own sessions among all
constexpr int kFallbackPrinter = 1;

// Being local to the function, the holder is constructed on the first call, so it can be set
// during the start-up of another source file whatever the initialization order.
std::function<int()>& SystemPrinterSource() {
    static std::function<int()> source;
    return source;
}

std::optional<EmployeeRecord> FindEmployee(int code) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(code) : std::nullopt;
}

// The session operation of that type, clock-in number and employee.
std::optional<SessionRecord> FindSessionOperation(const Table* session, int type, int number, int employee) {
    if (!session) return std::nullopt;
    return session->GetWhere<SessionRecord>(
        {{"operation_type", type}, {"shift_number", number}, {"employee_code", employee}});
}

// The employee is still clocked in with that number on the current business day.
bool StillClockedIn(DayNumber day, int employee, int number) {
    // The current-session table is consulted for the current business day only; on another day a
    // session without a clock-out is an error for both reports.
    if (day != CurrentBusinessDay()) return false;
    const Table* current = Table::Lookup(CurSessionRecord::kTableName);
    if (!current) return false;
    const std::optional<CurSessionRecord> record = current->GetByCode<CurSessionRecord>(employee);
    // The number has to match as well: an employee now in session 2 is not clocked in for a report
    // on session 1, which therefore needs its clock-out.
    return record && record->numero == number;
}

// The format must take a string and two integers in this order: date, hours, minutes. Translations
// have to keep that order too.
String ReportNow(const char* format) {
    const DayAndTime now = SplitUnixTime(LocalTimeSeconds());
    return String::Format(format, FormatDate(now.day).CStr(), now.time.hours, now.time.minutes);
}

String ClockTimes(const SessionRecord& clock_in, const std::optional<SessionRecord>& clock_out) {
    return clock_out ? String::Format(Translate("Receipts: %s Outgoings: %s"), clock_in.session_hour,
                                      clock_out->session_hour)
                     : String::Format(Translate("Receipts: %s"), clock_in.session_hour);
}

FamilySelection EmployeeSelection(int employee, int from_abs, std::optional<int> to_abs) {
    FamilySelection selection;
    selection.employee = employee;
    selection.from_abs = from_abs;
    // An open session has no last operation yet, so INT_MAX lets every later abs_number in.
    selection.to_abs = to_abs.value_or(INT_MAX);
    return selection;
}

}  // namespace

void SetSessionReportSystemPrinter(std::function<int()> source) { SystemPrinterSource() = std::move(source); }

// The employee, clock-in and clock-out checks all come before the first line is added, so on those
// errors a job passed in by the caller is left untouched. The result 0 is also what a session
// without offers or consumption gives; the queued error tells the two apart.
double PrintSessionReport(DayNumber day, int employee_code, int clock_in_number,
                          const SessionReportOptions& options, PrintJob* given_job) {
    SetReportMoneyMode(day);
    DayDocuments docs;
    docs.OpenDay(day);

    const std::optional<EmployeeRecord> employee = FindEmployee(employee_code);
    if (!employee) {
        QueueError(ErrorType::Internal, Translate("Unknown employee"));
        return 0;
    }
    // A day without a session table ends in the same error as a missing clock-in, since the search
    // yields nullopt for both.
    const std::optional<SessionRecord> clock_in =
        FindSessionOperation(docs.session, kClockIn, clock_in_number, employee_code);
    if (!clock_in) {
        QueueError(
            ErrorType::Access,
            String::Format(Translate("Clock-in with number %d for employee %d on day %s does not exist."),
                           clock_in_number, employee_code, FormatDate(day).CStr())
                .CStr());
        return 0;
    }
    const bool clocked_in = StillClockedIn(day, employee_code, clock_in_number);
    const std::optional<SessionRecord> clock_out =
        FindSessionOperation(docs.session, kClockOut, clock_in_number, employee_code);
    // A missing clock-out is accepted only while the employee is still in this very session;
    // otherwise the range would have no known end.
    if (!clock_out && !clocked_in) {
        QueueError(ErrorType::Database, Translate("Clock-out not found."));
        return 0;
    }
    // A session still open runs to the present; one closed ends at its clock-out.
    const std::optional<int> to_abs = clock_out ? std::optional<int>(clock_out->abs_number) : std::nullopt;

    PrintJob own_job;
    PrintJob& job = given_job ? *given_job : own_job;
    // Title, document start and main heading belong to a job created here. In a caller's job the
    // section begins at the rule below, and the caller also ends and sends the document.
    if (!given_job) {
        job.SetTitle(String::Format("%s [%s]", Translate("Session Report"), FormatDate(day).CStr()));
        job.AddControl(PrintCode::StartDocument);
        // The absence of a clock-out decides first: an open session gets the post-report heading
        // even when options.closing is set. With a clock-out, closing chooses between the report
        // and the pre-report.
        const char* heading = !clock_out        ? Translate("SESSION POST-REPORT")
                              : options.closing ? Translate("SESSION REPORT")
                                                : Translate("SESSION PRE-REPORT");
        job.AddDoubleCentredLine(heading);
        job.AddRule(1);
        job.AddCentredLine(ReportNow(Translate("Report: day %s  hour %02d:%02d")));
    }
    job.AddRule(1);
    job.AddCentredLine(employee->name);
    job.AddCentredLine(
        String::Format(Translate("%s   shift  %d"), FormatDate(day).CStr(), clock_in->shift_number));
    job.AddRule(1);
    job.AddCentredLine(ClockTimes(*clock_in, clock_out));
    job.AddRule(1);

    const int from_abs = clock_in->abs_number;
    PrintFundsAndPayments(from_abs, to_abs, docs, options.convert, job, *employee, true);
    PrintCancellations(from_abs, to_abs, docs, job, *employee, options.cancel_details);
    const double offers = PrintEmployeeOffers(from_abs, to_abs, docs, job, *employee, options.offer_details,
                                              options.closing, options.quiet);
    const double consumption =
        PrintEmployeeConsumption(from_abs, to_abs, docs.fdocdetail, job, *employee,
                                 options.consumption_details, options.closing, options.quiet);
    // Offers of 12.50 and consumption of 3.00 return -15.50: the balance is what the employee
    // owes, as a negative amount.
    double balance = -(offers + consumption);
    if (options.family_level != 0) {
        PrintFamilyTotals(job, docs, options.family_level,
                          EmployeeSelection(employee_code, from_abs, to_abs));
    }

    if (!given_job) {
        job.AddControl(PrintCode::EndDocument);
        // The cashier comes from the clock-in record. When it is unknown nothing is sent and the
        // balance becomes 0, although the sections above have already run. options.print is
        // consulted in this branch only: an explicit printer number sends the report regardless of
        // it.
        if (options.printer == -1) {
            const Table* cashiers = Table::Lookup(CashierDefRecord::kTableName);
            const std::optional<CashierDefRecord> cashier =
                cashiers ? cashiers->GetByCode<CashierDefRecord>(clock_in->cashier_code) : std::nullopt;
            if (!cashier) {
                QueueError(ErrorType::Database, Translate("Unknown cashier."));
                balance = 0;
            } else if (options.print) {
                job.Send(cashier->impr);
            }
        } else {
            job.Send(options.printer);
        }
    }
    docs.Close();
    return balance;
}

void PrintDaySessionsReport(DayNumber day, const DaySessionsOptions& options) {
    SetReportMoneyMode(day);
    DayDocuments docs;
    docs.OpenDay(day);

    PrintJob job;
    const char* all = Translate("ALL SESSIONS");
    job.SetTitle(String::Format("%s (%s) [%s]", Translate("Session Report"), all, FormatDate(day).CStr()));
    job.AddControl(PrintCode::StartDocument);
    job.AddDoubleCentredLine(all);
    job.AddDoubleCentredLine(Translate("REPORT"));
    job.AddRule(1);
    job.AddCentredLine(String::Format(Translate("day %s"), FormatDate(day).CStr()));
    job.AddRule(1);
    job.AddCentredLine(ReportNow(Translate("Report: day %s   hour %02d:%02d")));
    job.AddRule(2);

    // The day's session operations in operation-number order (the table's key order).
    std::vector<SessionRecord> records;
    if (docs.session) {
        for (int i = 0; i < docs.session->Count(); ++i) {
            const std::optional<SessionRecord> record = docs.session->GetAt<SessionRecord>(i);
            // The cashier filter comes before the search for the opening below, so that search
            // sees the openings of this cashier alone.
            if (record && (options.all_sessions || record->cashier_code == options.cashier)) {
                records.push_back(*record);
            }
        }
    }
    if (!options.all_sessions) {
        // From the cashier's last opening on; from the first record when it was never opened.
        const auto last_opening =
            std::find_if(records.rbegin(), records.rend(),
                         [](const SessionRecord& record) { return record.operation_type == kCashierOpened; });
        // base() of a reverse iterator points one past the element found, so std::prev steps back
        // onto the opening itself, which is kept. With opening, in, out, opening, in, the search
        // stops at index 3 and indexes 0 to 2 are erased.
        if (last_opening != records.rend()) records.erase(records.begin(), std::prev(last_opening.base()));
    }

    for (const SessionRecord& clock_in : records) {
        // Clock-ins alone drive the loop; each matching clock-out is looked up by number and
        // employee. One bad session is queued as an error and skipped, and the rest of the report
        // still prints.
        if (clock_in.operation_type != kClockIn) continue;
        const std::optional<EmployeeRecord> employee = FindEmployee(clock_in.employee_code);
        if (!employee) {
            QueueError(ErrorType::Internal, Translate("Unknown employee"));
            continue;
        }
        const bool clocked_in = StillClockedIn(day, clock_in.employee_code, clock_in.shift_number);
        std::optional<SessionRecord> clock_out;
        // An employee still clocked in is taken as open without looking for a clock-out, so to_abs
        // stays empty and the sections run to the present.
        if (!clocked_in) {
            clock_out =
                FindSessionOperation(docs.session, kClockOut, clock_in.shift_number, clock_in.employee_code);
            if (!clock_out) {
                QueueError(ErrorType::Database, Translate("Clock-out not found."));
                continue;
            }
        }
        // Leaves out the requester's own sessions when the access operation is not granted;
        // sessions of other employees print either way.
        if (clock_in.employee_code == options.requester &&
            !EmployeeMayDo(options.requester, kSeeOwnSessions)) {
            continue;
        }
        const std::optional<int> to_abs =
            clock_out ? std::optional<int>(clock_out->abs_number) : std::nullopt;

        // The asterisk marks a session still open. The line is 1 + 17 + 2 = 20 characters for
        // names of up to 17 characters and numbers of up to two digits.
        job.AddDoubleLine(String::Format("%c%-17s%2d", clocked_in ? '*' : ' ', employee->internal_name,
                                         clock_in.shift_number));
        job.AddLine(ClockTimes(clock_in, clock_out));
        const int from_abs = clock_in.abs_number;
        PrintFundsAndPayments(from_abs, to_abs, docs, options.convert, job, *employee, false);
        // The offers and consumption calls after this one pass closing as false and quiet as true,
        // so listing a day charges nothing to employees, and the sums they return are dropped.
        PrintCancellations(from_abs, to_abs, docs, job, *employee, options.cancel_details);
        (void)PrintEmployeeOffers(from_abs, to_abs, docs, job, *employee, options.offer_details, false, true);
        (void)PrintEmployeeConsumption(from_abs, to_abs, docs.fdocdetail, job, *employee,
                                       options.consumption_details, false, true);
        if (options.family_level != 0) {
            PrintFamilyTotals(job, docs, options.family_level,
                              EmployeeSelection(clock_in.employee_code, from_abs, to_abs));
        }
        job.AddControl(PrintCode::LineFeed);
    }

    job.AddControl(PrintCode::EndDocument);
    // An explicit printer wins, then the connected source, then the fallback. The source is tested
    // before the call because calling an empty std::function throws.
    const int printer = options.printer != -1   ? options.printer
                        : SystemPrinterSource() ? SystemPrinterSource()()
                                                : kFallbackPrinter;
    job.Send(printer);
    docs.Close();
}

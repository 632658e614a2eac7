#pragma once
// Clock-out: ends an employee's session. The purse he carries is settled back into the session's
// cashier, the session operation 32 is logged, the slip and the session reports are printed and
// his clock-in record is cleared; with his account kept up to date, the session balance is booked
// to it. Every refusal leaves the clock-in record and the day tables as they were.
#include <cstdint>
#include <functional>
#include <optional>

enum class ClockOutMode : uint8_t {
    Interactive = 0,  // from the cashier operations menu
    Automatic = 1,    // the unattended clock-out of an automatic day close
    Forced = 2,       // the day close clocks everybody out, whatever their beverage credits
};

enum class [[nodiscard]] ClockOutResult : uint8_t{
    ClockedOut = 0,
    OpenTables = 1,  // he still holds open tables or lines, or his consumption table is in use elsewhere
    NotClockedIn = 2,   NegativeBeverageCredits = 3,
    CashierRefused = 4,  // the session's cashier is reserved to another employee
};

// What the clock-out of one session hands to the session report.
struct SessionReportRequest {
    int employee = 0;
    int clock_in_number = 0;
    int commission = 0;  // the commission option chosen at clock-out; 0 for none
    bool quiet = false;
};

// The reports that a clock-out prints; the report and device modules connect them. Unset, a report
// is not printed: without a beverage-credits report no credit counts as negative, and without a
// session report there is no session balance to book to the employee's account. The session
// reports run inside the clock-out's transaction: they queue their messages and open no box.
struct ClockOutReports {
    // Prints the beverage dispensers' credits; true when one is negative.
    std::function<bool()> beverage_credits;
    // Prints the session report at its close; the session balance, or nullopt when none was made.
    std::function<std::optional<double>(const SessionReportRequest&)> session_report;
    // Prints the report definitions that are printed at every session close.
    std::function<void(int employee, int clock_in_number)> session_close_reports;
};
void SetClockOutReports(ClockOutReports reports);

// Clocks the employee out. quiet: no boxes; the cashier check is then made for the employee
// himself rather than for the one working at this terminal. commission is handed to the session
// report. One transaction from the purse settlement to the cleared record; nothing is printed
// before it commits.
ClockOutResult ClockOut(int employee, bool quiet, int commission, ClockOutMode mode);

// The clock-out slip on the session cashier's printer; nothing when the employee is not clocked in
// or the cashier is missing.
void PrintClockOutSlip(int employee);

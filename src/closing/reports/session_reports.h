#pragma once
// The session reports: one employee's session between a clock-in and a clock-out, and every
// session of a day or of a cashier since its last opening. Errors are queued, never shown in a box.
#include <functional>

#include "foundation/time/calendar.h"

class PrintJob;

struct SessionReportOptions {
    bool print = true;  // send the report to the cashier's printer (printer -1 only)
    bool cancel_details = false;
    bool offer_details = false;
    bool consumption_details = false;
    bool convert = false;
    int family_level = 0;  // 0 for no family totals
    bool quiet = false;
    bool closing = false;  // printed at clock-out: charge offers and consumption to the employee
    int printer = -1;      // -1 for the printer of the session's cashier
};

// Prints the session of clock-in clock_in_number of the employee on day, appended to job when one is
// given (the caller then sends it). Returns the session balance (minus the offers and consumption
// charged), 0 on error.
double PrintSessionReport(DayNumber day, int employee, int clock_in_number,
                          const SessionReportOptions& options, PrintJob* job = nullptr);

struct DaySessionsOptions {
    bool cancel_details = false;
    bool offer_details = false;
    bool consumption_details = false;
    bool convert = false;
    int family_level = 0;
    int printer = -1;          // -1 for the system printer
    int requester = 0;         // the employee asking
    bool all_sessions = true;  // else only the cashier's sessions since its last opening
    int cashier = 0;
};

// Prints every session of the day, or of the cashier since its last opening.
void PrintDaySessionsReport(DayNumber day, const DaySessionsOptions& options);

// The system printer of this terminal, where the all-sessions report goes by default; the printer
// drivers connect it. Unset gives printer 1.
void SetSessionReportSystemPrinter(std::function<int()> source);

#pragma once
// Reports that print by themselves: every saved configuration whose data asks for the event prints
// its report for the day on its event printer (the terminal's system printer when it names none).
#include <functional>

#include "foundation/time/calendar.h"

enum class ReportEvent : int {
    DayEnd = 0,        // the business day closed
    ShiftClose = 1,    // first value: the shift ("_shift")
    CashierClose = 2,  // the shift ("_shift") and the cashier ("_cashier")
    SessionClose = 3,  // the employee ("_employee") and the clock-in number ("_number")
};

// The configuration data key that asks for the event, and the data keys of its two values (null for
// none). A configuration receives the values only under keys its data already holds.
const char* ReportEventKey(ReportEvent event);

// Prints the reports of every definition (no access filter) whose configurations ask for the event;
// day 0 or below is the current business day. A configuration without an event printer prints on
// the terminal's system printer, which system_printer gives (asked only then: it may complain).
void PrintEventReports(ReportEvent event, int first_value, int second_value, DayNumber day,
                       const std::function<int()>& system_printer);

#pragma once
// Clock-in: an employee works in a session (table orvtses), bound from his clock-in to an open
// cashier and optionally to a purse of money he carries. Clock-in numbers count per employee and
// business day from 1.
#include <cstdint>

class ListBox;

// Whether the employee has a session record with a clock-in number.
bool EmployeeClockedIn(int employee);
// The smallest clock-in number 1..98 that the employee has not used today; 99 when all are.
int NextClockInNumber(int employee);

// List items of clocked-in employees carry this code.
constexpr int EmployeeItemCode(int employee) { return employee * 16 + 14; }

enum class [[nodiscard]] ClockInRecordResult : uint8_t{
    Written,
    Refused,  // unknown employee, or the cashier is not open (queued error "Clock-in on a closed cashier.")
};
// Puts the session record {employee, now, handheld, cashier, purse, number (1 when 0)} and saves
// it through the journal.
ClockInRecordResult WriteClockInRecord(int employee, int cashier, int handheld, bool purse, int number);

// Called after a session record is written or cleared, for the list of active employees that the
// hand-held terminals are sent; the terminal network connects it.
void SetActiveEmployeesListener(void (*listener)());
// Tells that listener that a session record was written or cleared.
void NotifyActiveEmployeesChanged();

enum class [[nodiscard]] ClockInResult : uint8_t{
    ClockedIn = 0,
    UnknownEmployee = 1,
    CashierClosed = 2,
    AlreadyClockedIn = 3,
};
// Clocks the employee in on the cashier: the session record, the session operation 31 and, with a
// purse of more than zero, the movement of the purse money into the cashier, booked for the
// employee clocking in when book_to_employee is set, else for the current employee. source is the
// hand-held the request came from (0 from a screen). One transaction.
ClockInResult ClockIn(int employee, int cashier, bool purse, double purse_amount, int source,
                      bool book_to_employee, bool quiet);

// The clock-in slip on the cashier's printer, unless "PRTSES" is set or the employee is not
// clocked in.
void PrintClockInSlip(int employee);

// Fills the list with every clocked-in employee. False, after the box "There are no employees
// clocked-in." when complain is set, when the list stays empty.
[[nodiscard]] bool ListClockedInEmployees(ListBox& list, bool complain);

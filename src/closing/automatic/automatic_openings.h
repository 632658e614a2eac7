#pragma once
// The master's openings at start-up: the cashiers marked for automatic opening ("GCXAUT" record of
// value 0) that are closed, then the employees marked for automatic clock-in ("EMPAUT" record of
// value 0) who are not clocked in. Without "AUTFOR" each group is announced by a countdown that may
// be cancelled.
#include <vector>

// The cashiers 1..98 marked for automatic opening and closed now, in number order.
std::vector<int> CashiersToOpen();
// The employees on file, not deleted, marked for automatic clock-in and not clocked in.
std::vector<int> EmployeesToClockIn();

// Opens the marked cashiers for their next shift with their transport fund, then clocks the marked
// employees in on their "CXDEMP" cashier (1 when none) with the purse of "GBOLSA" and "GFMBOL",
// printing each clock-in slip. Nothing on a client terminal.
void AutomaticOpenings();

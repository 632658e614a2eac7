#pragma once
// The cashier operations menu of the main screen: the openings (cashier, clock-in), the attendance
// clock, the closings (clock-out, cashier, day), the transfers and the cash reports, with each
// button enabled by the employee's rights. It runs until a mode is requested or the menu is left.

// employee 0 checks no right.
void CashierOperationsMenu(int employee);

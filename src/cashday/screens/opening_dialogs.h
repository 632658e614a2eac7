#pragma once
// The two openings of the cashier operations menu: a cashier for its shift, and an employee's
// clock-in on an open cashier. Each runs its window until OK or Cancel.

// "Cashier Openning": a closed cashier, its next shift and its starting balance (typed only by an
// employee who may do operation 504), opened by the current employee.
void RunCashierOpeningDialog();

// "Clock-in": an employee who is not clocked in and an open cashier. menu_employee is the
// employee of the menu; 0, or one who may do operation 502, may clock in anybody.
void RunClockInDialog(int menu_employee);

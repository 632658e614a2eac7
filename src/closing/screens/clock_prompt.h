#pragma once
// The attendance clock's entry of the cashier operations menu.

// The employee chosen from the window "Employees" (every employee not deleted, by internal name),
// or -1 when it was left.
int ChooseEmployeeFromList();

// Asks whether to clock the employee in or out of the attendance clock, and does it on OK. With the
// right to clock others, the employee is first chosen from the list.
void ClockPrompt(int employee);

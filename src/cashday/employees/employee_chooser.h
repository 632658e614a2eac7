#pragma once
// The employee chooser that most staff operations begin with: pages of name buttons, or a typed
// employee code.
#include <vector>

// The page layout of n name buttons: at most 24 a page, 4 a row, the pages filled evenly.
struct ChooserLayout {
    int pages = 0;
    int buttons_per_page = 0;
    int rows = 0;
    int window_height = 0;
};
ChooserLayout LayoutChooser(int employees);

// The employees, clocked in or merely active (not deleted), whose level allows the operation and
// who may work on this terminal, in table order.
std::vector<int> EmployeesWithAccess(int operation, bool clocked_in_only);
int CountClockedInWithAccess(int operation);
int CountEmployeesWithAccess(int operation);

// The chosen employee, or -1 when the chooser was left or nobody qualifies ("There are no
// employees with access to this option"). For operation 300 only clocked-in employees are offered
// while any qualifies. A null title is "Employees" or "Employees clocked-in".
int ChooseEmployee(int operation, const char* title);

// Asks "Employee" (6 digits): the code, or 0 when left, unknown, not clocked in (unless all) or
// barred from this terminal.
int TypeEmployeeCode(bool all);

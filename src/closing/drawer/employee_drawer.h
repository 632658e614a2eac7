#pragma once
// Opening this terminal's cash drawer for an employee between sales.

// Opens the drawer of terminal parameter "GAVETA" (nothing without one). When a cashier uses that
// drawer and the employee is known, the opening is recorded as a session operation of that cashier.
void OpenEmployeeDrawer(int employee);

#pragma once
// The employee who works at this terminal, finding employees by card, and the audit lines of
// changes to employee records.
#include <functional>
#include <optional>

#include "data/catalogue/employee_records.h"

// -1 from program start until the first identification; 0 the anonymous employee (nobody
// identified); else an employee code. Changed only through SetCurrentEmployee.
int CurrentEmployee();

// Switches the interface language to the employee's dictionary (the site language "MAINLG",
// default "en-GB", when it is blank or the employee is unknown), makes the employee current and,
// for a code above 0, runs the announcer below (waiting messages, technical portal). redraw is
// passed to the language switch.
void SetCurrentEmployee(int employee, bool redraw);
// What identifying an employee announces; the employee-messages and portal modules connect it.
void SetEmployeeAnnouncer(std::function<void(int employee)> announcer);

// The employee of the last card read (CardDataNumber, connected below): a negative number matches
// the employee whose code is its absolute value, a positive one the card_number, 0 nobody; deleted
// employees are skipped. The first match in key order, or nullopt.
std::optional<EmployeeRecord> FindEmployeeByCard();
// The last card read as a number; the card slot of the ui connects it. Without it no card matches.
void SetCardNumberSource(std::function<long long()> source);

enum class EmployeeChange { Create, Remove, ChangePassword };
// Logs the change of an employee record by the current employee twice, at level 2, in the
// categories CONTROL and CTRLEMPLOYEE.
void LogEmployeeChange(const EmployeeRecord& changed, EmployeeChange action, const char* description);

#pragma once
// The attendance clock (table orvttclk): each employee is in or out, independently of his
// clock-in to a cashier, and every change is logged in the day's session table as operation 51
// (in), 52 (out) or 53 (out, by the day close).

enum class AttendanceChange : int {
    ClockedIn = 51,
    ClockedOut = 52,
    AutomaticOut = 53,
};

// Toggles the employee's attendance and logs the change, in one transaction. The day's n-th
// clock-in is numbered n, restarting at 1 on a new day and after 99. With "LegacyClockOut" the
// days are business days and a clock-out goes into the session table of its clock-in's day when
// that day's table is still at hand. silent: the day close's automatic clock-out, with no box;
// otherwise "Clock in recorded." or "Clock out recorded." is shown.
AttendanceChange RecordClockInOut(int employee, bool silent);

// 1 while the employee is clocked in on the attendance clock, 0 otherwise.
int EmployeeClockState(int employee);

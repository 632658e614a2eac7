#pragma once
// The tabs of a local in table mode: the tables of the local of the table being served, one button
// each with its name and total as on the table map, from which the employee picks the table that
// the sales screen serves next.
#include "data/catalogue/employee_records.h"
#include "sales/tables/mesa.h"

// Tables one page of the dialog shows.
inline constexpr int kTableTabsPerPage = 28;
// The dialog's codes: its page buttons, Cancel, and a table's button (14 in the low four bits).
inline constexpr int kTableTabsBack = 1;
inline constexpr int kTableTabsCancel = 2;
inline constexpr int kTableTabsForward = 17;
constexpr int TableTabCode(int table) { return table * 16 + 14; }

// The table of the local of table that the employee chose, or 0 when none was (Cancel, escape, or
// a local without tables). Tables the employee may not serve are shown but cannot be chosen; the
// table itself may be chosen and is returned as it is. An escape from the toolbar is taken here.
int TableTabsDialog(const Mesa& table, const EmployeeRecord& employee);

// Moves this terminal's hold from one table to another: the other table's lock is taken first, so
// that a refusal leaves the hold on from as it was. False when another terminal holds to.
[[nodiscard]] bool MoveTableHold(Mesa& from, Mesa& to);

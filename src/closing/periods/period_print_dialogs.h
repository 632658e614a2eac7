#pragma once
// The reprints of a month's or a year's tax period report from the cashier operations menu, each
// behind its access operation (kCloseMonthRight, kCloseYearRight).

// "Print Period": Month, Year or Cancel. A choice the current employee may not make queues the
// warning "User has no access to execute this function!".
void PrintPeriodMenu();
// "Print Month": a month (the one chosen last time first) and a year; OK prints its report.
void PrintMonthDialog();
// "Print Year": the first day of the year to print, 1 January of the business day's year first.
void PrintYearDialog();

// The month last chosen in the month print (1..12), kept in the typed parameters; 1 when none.
[[nodiscard]] int RememberedPrintMonth();
void RememberPrintMonth(int month);

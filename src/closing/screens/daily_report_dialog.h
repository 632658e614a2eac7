#pragma once
// The dialog of the cashier operations menu that prints the daily report of a chosen day, with the
// breakdowns, origin and printer chosen; it remembers its breakdowns between uses.

void DailyReportDialog();

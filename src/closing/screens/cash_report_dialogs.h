#pragma once
// The dialogs of the cashier operations menu that print the cash reports of a chosen day: the
// cashier report, the shift report and the session report. Each remembers its options between uses.
#include <functional>

void CashierReportDialog();
void ShiftReportDialog();
// requester is the employee asking, or 0 for none; without the right to see every session he may
// print only his own.
void SessionReportDialog(int requester);

class ListBox;
class Window;

// What the report dialogs share: the selective printer list with the system printer preselected,
// and the wait for help and print until the dialog is left (an escape ends only the dialog).
void FillReportPrinters(ListBox& list);
void RunReportDialog(Window& window, int help_page, const std::function<void()>& before_wait,
                     const std::function<void()>& print);

// The employees the session report may be printed for: everybody by name and then "All" (code 0)
// without a requester or for one who may see every session, leaving him out when he may not see
// his own; otherwise only the requester.
void FillSessionReportEmployees(ListBox& list, int requester);

// The terminal's system printer, preselected in the dialogs' printer lists; the printer drivers
// connect it. Unset preselects nothing, and the reports go to their own default printer.
void SetCashReportSystemPrinter(std::function<int()> source);

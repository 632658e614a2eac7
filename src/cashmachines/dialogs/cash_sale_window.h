#pragma once
// The window a cash machine shows while it takes money: "Total Operation", "Amount Inserted" and
// "Change to dispense", refreshed each second, until the driver's request ends or the operator
// forces an exit (left in PendingToolbarCommand for the waiting side, which sends the cancel).
#include <functional>

#include "ui/input/user_event.h"

struct CashSaleFigures {
    double total = 0;
    double inserted = 0;
    double change = 0;
};

// running answers whether the request is still current; figures gives what to show. Without
// may_cancel a forced exit is cleared and the window stays. With user_task_ms the "User Task"
// wakes the loop that often, and the loop waits without a time-out of its own.
void RunCashSaleWindow(const char* title, const std::function<bool()>& running,
                       const std::function<CashSaleFigures()>& figures, bool may_cancel = true,
                       int user_task_ms = 0);

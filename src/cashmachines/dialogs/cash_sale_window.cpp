/*
 * Keeps a window with three money figures open while the caller's predicate stays true, and copies
 * fresh figures into it on every turn. The two callbacks bring the request's state in, and a
 * forced exit goes out through PendingToolbarCommand.
 */
#include "cashmachines/dialogs/cash_sale_window.h"

#include <optional>

#include "foundation/scheduler/scheduler.h"
#include "foundation/translation/translate.h"
#include "ui/components/edit.h"
#include "ui/input/user_event.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kMoneyField = 4;

}  // namespace

void RunCashSaleWindow(const char* title, const std::function<bool()>& running,
                       const std::function<CashSaleFigures()>& figures, bool may_cancel, int user_task_ms) {
    // A request that has already ended opens no window at all.
    if (!running()) return;
    Window window(10, 10, 34, 25, title);
    Edit total(&window, 1, 1, 31, "", kMoneyField, false, 0, Translate("Total Operation"), 0, 31, false, 0);
    Edit inserted(&window, 1, 9, 31, "", kMoneyField, false, 0, Translate("Amount Inserted"), 0, 31, false,
                  0);
    Edit change(&window, 1, 17, 31, "", kMoneyField, false, 0, Translate("Change to dispense"), 0, 31, false,
                0);
    window.Center(false);
    // Declared outside the loop so that one guard covers every turn and ends with the function,
    // after the window is hidden.
    std::optional<UserTaskGuard> user_task;
    if (user_task_ms > 0) user_task.emplace(user_task_ms);
    while (running()) {
        if (PendingToolbarCommand != kToolbarNone) {
            if (may_cancel) break;
            PendingToolbarCommand = kToolbarNone;
        }
        const CashSaleFigures now = figures();
        total.SetDouble(now.total);
        inserted.SetDouble(now.inserted);
        change.SetDouble(now.change);
        (void)Window::DoEvents(&window, 1, 0, user_task_ms > 0 ? 0 : 1000);
    }
    window.hide();
}

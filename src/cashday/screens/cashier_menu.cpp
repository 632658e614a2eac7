/*
 * Shows the two opening buttons and starts the dialog behind the one pressed, returning to the
 * menu afterwards. The employee passed in decides which buttons are enabled and is handed on to
 * the clock-in dialog, whereas the cashier opening dialog works out its employee itself. The menu
 * stays up until a toolbar command is waiting.
 */
#include "cashday/screens/cashier_menu.h"

#include "cashday/screens/opening_dialogs.h"
#include "cashday/sessions/clock_in.h"
#include "data/access/access_checks.h"
#include "foundation/translation/translate.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/label.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

enum MenuCode : int {
    kCashierOpening = 1,
    kClockIn = 2,
};

// The rights behind the buttons: opening a cashier; clocking anybody in, or only oneself while not
// clocked in.
enum MenuRight : int {
    kOpenCashierRight = 501,
    kClockInRight = 502,
    kOwnClockInRight = 519,
};

class CashierOperationsWindow {
  public:
    explicit CashierOperationsWindow(int employee)
        : employee_(employee),
          window_(5, 5, 55, 12, Translate("Cashier operations")),
          openings_label_(&window_, 2, 0, Translate("Opennings"), 2, -1, 0, 0),
          openings_frame_(&window_, 1, 2, 27, 9, 1, 1),
          clock_in_(&window_, 2, 3, 12, 7, Translate("Clock-in"), kClockIn, 0xFF, 0),
          cashier_(&window_, 15, 3, 12, 7, Translate("Cashier"), kCashierOpening, 0xFF, 0) {}

    void Run() {
        for (;;) {
            ApplyRights();
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            // The window has no cancel button, so this is its way out. The pending command is read
            // here but not cleared.
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) break;
            if (code == kCashierOpening) RunCashierOpeningDialog();
            if (code == kClockIn) RunClockInDialog(employee_);
        }
        window_.hide();
    }

  private:
    // The rights may change while the menu is shown (a clock-in, an edit on another terminal).
    void ApplyRights() {
        // Employee 0 has no rights to look up; the buttons then keep the state they were built
        // with.
        if (employee_ == 0) return;
        cashier_.SetEnableState(EmployeeMayDo(employee_, kOpenCashierRight));
        // Somebody with right 519 but not 502 sees the button enabled until clocked in, and
        // disabled on the next turn.
        clock_in_.SetEnableState(EmployeeMayDo(employee_, kClockInRight) ||
                                 (EmployeeMayDo(employee_, kOwnClockInRight) && !EmployeeClockedIn(employee_)));
    }

    int employee_;
    Window window_;
    Label openings_label_;
    Bevel openings_frame_;
    Button clock_in_;
    Button cashier_;
};

}  // namespace

void CashierOperationsMenu(int employee) { CashierOperationsWindow(employee).Run(); }

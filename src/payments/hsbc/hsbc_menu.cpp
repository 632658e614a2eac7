// The HSBC operator menu of the IPP-350 (report, refund, end of day, duplicate, X and Z balances),
// its wait box and the refund dialog.
#include "devices/protocol/wire.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "payments/hsbc/hsbc_terminal.h"
#include "payments/terminal/terminal_wait_box.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/window.h"

namespace {

constexpr int kOkColour = 511;
constexpr int kCancelColour = 767;
constexpr int kModelWithReceipts = 1;
// A report that has not come in this time is given up.
constexpr int64_t kReportWaitMs = 11000;

enum MenuCode : int { kReport = 1, kRefund = 2, kEndOfDay = 3, kDuplicate = 4, kXBalance = 5, kZBalance = 6 };

}  // namespace

void HsbcTerminal::OperatorMenu() {
    if (model_ != kModelWithReceipts) return;
    int code = kNoDialogCode;
    {
        Window window(20, 17, 23, 22, Translate("Ingenico HSBC"));
        Button report(&window, 1, 1, 10, 6, Translate("Print\\Report\aTPA"), kReport, -1, 0);
        Button refund(&window, 12, 1, 10, 6, Translate("Refund\aTPA"), kRefund, -1, 0);
        Button end_of_day(&window, 1, 8, 10, 6, Translate("End of Day\aTPA"), kEndOfDay, -1, 0);
        Button duplicate(&window, 12, 8, 10, 6, Translate("Duplicate\aTPA"), kDuplicate, -1, 0);
        Button x_balances(&window, 1, 15, 10, 6, Translate("X Balances\aTPA"), kXBalance, -1, 0);
        Button z_balances(&window, 12, 15, 10, 6, Translate("Z Balances\aTPA"), kZBalance, -1, 0);
        window.show(false);
        code = Window::DoEvents(&window, 1, 0, 0);
        window.hide();
    }
    if (code < kReport || code > kZBalance) return;
    if (IsBusy()) {
        QueueError(ErrorType::Hardware, Translate("Terminal busy. Try again later\aTPA"));
        return;
    }
    switch (code) {
        case kReport:
            (void)StartMenuOperation(Kind::Report);
            WaitForMenuOperation(Translate("Waiting for report...\aTPA"));
            return;
        case kRefund:
            if (RunRefundDialog()) WaitForMenuOperation(Translate("Refund...\aTPA"));
            return;
        // No box: the terminal's confirmation opens the report's box, and the duplicate goes on
        // like a payment's answer.
        case kEndOfDay:
            (void)StartMenuOperation(Kind::EndOfDay);
            return;
        case kDuplicate:
            (void)StartMenuOperation(Kind::Duplicate);
            return;
        case kXBalance:
            (void)StartMenuOperation(Kind::XBalance);
            return;
        case kZBalance:
            (void)StartMenuOperation(Kind::ZBalance);
            return;
        default:
            return;
    }
}

void HsbcTerminal::WaitForMenuOperation(const char* text) {
    TerminalWaitBox box;
    box.title_line = "Processing electronic account operation\aTPA";
    box.text = text;
    const int64_t start = MonotonicMillis();
    (void)RunTerminalWaitBox(box, [this, start] {
        if (!IsBusy()) return true;
        if (kind_ != Kind::Report || MonotonicMillis() - start <= kReportWaitMs) return false;
        // The report never came: nothing was printed and nothing is owed.
        Finish({false, 0, String()});
        ReturnToIdle();
        return true;
    });
}

bool HsbcTerminal::RunRefundDialog() {
    Window window(18, 19, 25, 13, Translate("Electronic Refund (TPA)\aTPA"));
    Edit amount(&window, 1, 1, 23, "", static_cast<int>(EditType::Money), true, 3, Translate("Amount\aTPA"),
                0, 6, false, 0);
    Button cancel(&window, 1, 6, 11, 6, Translate("Cancel"), 2, kCancelColour, 0);
    Button ok(&window, 13, 6, 11, 6, Translate("Ok"), 1, kOkColour, 0);
    ok.Disable();
    window.show(false);
    for (;;) {
        const int pressed = Window::DoEvents(&window, 1, 0, 0);
        const int64_t cents = MoneyToCents(amount.GetDouble());
        const bool complete = cents > 0 && cents <= 99999999;
        ok.SetEnableState(complete);
        if (pressed == 2 || pressed == kNoDialogCode) {
            window.hide();
            return false;
        }
        if (pressed == 1 && complete) {
            window.hide();
            return StartMenuOperation(Kind::Refund, cents);
        }
    }
}

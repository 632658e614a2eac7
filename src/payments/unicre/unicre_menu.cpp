// The Unicre operator menu (reconciliation, reprint of the last receipt, refund), its wait box and
// the refund dialog.
#include "devices/protocol/wire.h"
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"
#include "payments/terminal/terminal_wait_box.h"
#include "payments/unicre/unicre.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/window.h"

namespace {

constexpr int kOkColour = 511;
constexpr int kCancelColour = 767;

// Values the menu's buttons hand back through DoEvents. The refund dialog has its own codes, 1 for
// Ok and 2 for Cancel, which overlap with these but belong to another window.
enum MenuCode : int { kReconciliation = 1, kLastReceipt = 2, kRefund = 3 };

}  // namespace

// Handles one choice per call and blocks until the chosen operation has ended. A result that is
// none of the three codes leaves without starting anything.
void Unicre::OperatorMenu() {
    // The inner block destroys the menu window before an operation opens its own wait box or
    // dialog; choice lives outside so that it survives the block.
    int choice = -1;
    {
        Window window(15, 21, 34, 9, Translate("Ingenico"));
        Button reconciliation(&window, 1, 1, 10, 6, Translate("Print\\Reconciliation\aTPA"), kReconciliation,
                              -1, 0);
        Button last(&window, 12, 1, 10, 6, Translate("Print\\Last Receipt\aTPA"), kLastReceipt, -1, 0);
        Button refund(&window, 23, 1, 10, 6, Translate("Refund\aTPA"), kRefund, -1, 0);
        choice = Window::DoEvents(&window, 1, 0, 0);
        window.hide();
    }
    if (choice != kReconciliation && choice != kLastReceipt && choice != kRefund) return;
    // Tested after the choice, just before the start, because an operation may have begun while
    // the menu stood open.
    if (IsBusy()) {
        QueueError(ErrorType::Hardware, Translate("Terminal busy. Try again later\aTPA"));
        return;
    }
    switch (choice) {
        case kReconciliation:
            BeginMenuOperation();
            StartReconciliation();
            WaitForMenuOperation(Translate("Print Reconciliation...\aTPA"));
            return;
        case kLastReceipt:
            BeginMenuOperation();
            StartLastReceipt();
            WaitForMenuOperation(Translate("Print Last Receipt...\aTPA"));
            return;
        case kRefund:
            BeginMenuOperation();
            // BeginMenuOperation has already run by now, so a cancelled dialog must still close
            // the menu operation through Finish.
            if (!RunRefundDialog()) {
                // Nothing was started: the menu operation ends without a message.
                Finish({false, 0, String()});
                return;
            }
            WaitForMenuOperation(Translate("Refund...\aTPA"));
            return;
        default:
            return;
    }
}

// Must follow the start of an operation: the wait ends as soon as operation_ is None.
void Unicre::WaitForMenuOperation(const char* text) {
    TerminalWaitBox box;
    box.title_line = "Processing electronic account operation\aTPA";
    box.text = text;
    // The drivers keep polling inside the wait; the operation's end closes the box.
    (void)RunTerminalWaitBox(box, [this] { return !IsBusy(); });
}

// Loops until the fields form a valid request or the operator leaves, and starts the refund
// itself, so after true the caller only has to wait.
bool Unicre::RunRefundDialog() {
    Window window(18, 11, 27, 28, Translate("Electronic Refund (TPA)\aTPA"));
    Edit amount(&window, 1, 1, 25, "", static_cast<int>(EditType::Money), true, 3, Translate("Amount\aTPA"),
                0, 6, false, 0);
    Edit authorisation(&window, 1, 5, 25, "", static_cast<int>(EditType::WholeNumber), true, 6,
                       Translate("Authorisation Number\aTPA"), 0, 6, false, 0);
    Edit audit(&window, 1, 9, 25, "", static_cast<int>(EditType::WholeNumber), true, 6,
               Translate("Audit Number\aTPA"), 0, 6, false, 0);
    Edit date(&window, 1, 14, 12, "", static_cast<int>(EditType::Date), true, 4, Translate("Date"), 0, 10,
              false, 0);
    Edit time(&window, 14, 14, 12, "", static_cast<int>(EditType::Time), true, 5, Translate("Time"), 0, 8,
              false, 0);
    Button ok(&window, 14, 21, 12, 6, Translate("Ok"), 1, kOkColour, 0);
    Button cancel(&window, 1, 21, 12, 6, Translate("Cancel"), 2, kCancelColour, 0);
    std::optional<std::string> data;
    for (;;) {
        data = UnicreRefundData(amount.GetDouble(), authorisation.GetInt(), audit.GetInt(),
                                date.GetText().View(), time.GetText().View());
        // UnicreRefundData takes 0 as a valid number, so empty number fields need this test of
        // their own.
        const bool complete = data && !authorisation.GetText().IsEmpty() && !audit.GetText().IsEmpty();
        if (complete)
            ok.Enable();
        else
            ok.Disable();
        const int code = Window::DoEvents(&window, 1, 0, 0);
        // Ok counts only when this round's data was complete; codes other than Ok, Cancel and
        // kNoDialogCode just run the checks again.
        if (code == 1 && complete) break;
        if (code == 2 || code == kNoDialogCode) {
            window.hide();
            return false;
        }
    }
    window.hide();
    // data holds a value here, since the loop is left by break only when complete was true.
    StartRefund(*data);
    return true;
}

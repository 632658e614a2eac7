// The Petrotec operator menu: close, or close and reopen, the accounting period, with its wait box.
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"
#include "payments/petrotec/petrotec.h"
#include "payments/terminal/terminal_wait_box.h"
#include "ui/components/button.h"
#include "ui/window/window.h"

namespace {

enum MenuCode : int { kCloseOpen = 1, kClose = 2 };

}  // namespace

void Petrotec::OperatorMenu() {
    int choice = -1;
    {
        Window window(19, 21, 24, 8, Translate("Petrotec"));
        Button close_open(&window, 1, 1, 10, 6, Translate("Close & Open\\Period\aTPA"), kCloseOpen, -1, 0);
        Button close(&window, 12, 1, 10, 6, Translate("Close\\Period\aTPA"), kClose, -1, 0);
        choice = Window::DoEvents(&window, 1, 0, 0);
        window.hide();
    }
    if (choice != kCloseOpen && choice != kClose) return;
    if (IsBusy()) {
        QueueError(ErrorType::Hardware, Translate("Terminal busy. Try again later\aTPA"));
        return;
    }
    BeginMenuOperation();
    if (choice == kClose)
        StartPeriodClose();
    else
        StartPeriodCloseOpen();
    WaitForMenuOperation(choice == kClose ? Translate("Close Accounting Period...\aTPA")
                                          : Translate("Close and Open Accounting Period...\aTPA"));
}

void Petrotec::WaitForMenuOperation(const char* text) {
    TerminalWaitBox box;
    box.title_line = "Processing electronic account operation\aTPA";
    box.text = text;
    // The drivers keep polling inside the wait; the operation's end closes the box.
    (void)RunTerminalWaitBox(box, [this] { return !IsBusy(); });
}

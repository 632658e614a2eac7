/*
 * Builds the wait box from the caller's layout and texts and lets it run until the operation ends
 * or the operator aborts.
 */
#include "cashmachines/dialogs/cash_wait_box.h"

#include "foundation/translation/translate.h"
#include "ui/dialogs/wait_box.h"

bool RunCashWaitBox(const CashWaitBox& box, const std::function<bool()>& done, const CashWaitQuestion& ask) {
    WaitBox wait({Translate(box.title), box.left, box.top, box.width, box.height, true});
    wait.Add({Translate(box.text), 1, 2, 255});
    if (box.allow_abort) wait.OfferAbort(kCashWaitAbortMs, nullptr, ask);
    return wait.Run(done);
}

#include "cashmachines/dialogs/cash_wait_box.h"

#include "cashmachines/dialogs/cash_sale_window.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/components/label.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/window.h"

bool RunCashWaitBox(const CashWaitBox& box, const std::function<bool()>& done, const CashWaitQuestion& ask) {
    if (done()) return true;
    Window window(box.left, box.top, box.width, box.height, Translate(box.title));
    Label label(&window, 1, 1, Translate(box.text), 2, 255, 0, 0);
    window.Center(false);
    UserTaskGuard user_task(100);
    int64_t start = MonotonicMillis();
    bool over = true;
    while (!done()) {
        (void)Window::DoEvents(&window, 1, 0, 100);
        if (done()) break;
        if (!box.allow_abort || MonotonicMillis() - start <= kCashWaitAbortMs) continue;
        const char* question = Translate("Operation is taking too long. Do you wish to abort?");
        if (ask ? ask(question) : Confirm(question, nullptr)) {
            over = false;
            break;
        }
        start = MonotonicMillis();
    }
    window.hide();
    return over;
}

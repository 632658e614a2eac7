#include "payments/terminal/terminal_wait_box.h"

#include <utility>

#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/components/label.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/input/user_event.h"
#include "ui/window/window.h"

namespace {

TerminalWaitQuestion& Question() {
    static TerminalWaitQuestion question;
    return question;
}

TerminalWaitStandIn& StandIn() {
    static TerminalWaitStandIn stand_in;
    return stand_in;
}

}  // namespace

void SetTerminalWaitQuestion(TerminalWaitQuestion question) { Question() = std::move(question); }

void SetTerminalWaitStandIn(TerminalWaitStandIn stand_in) { StandIn() = std::move(stand_in); }

bool RunTerminalWaitBox(const TerminalWaitBox& box, const std::function<bool()>& done) {
    if (done()) return true;
    if (StandIn()) {
        StandIn()(box);
        return true;
    }
    Window window(11, 17, 40, 8, Translate("Message"));
    Label title(&window, 1, 1, Translate(box.title_line), 2, -1, 0, 0);
    Label what(&window, 1, 5, box.text, 2, -1, 0, 0);
    window.show(false);
    UserTaskGuard user_task(100);
    int64_t start = MonotonicMillis();
    bool over = true;
    while (!done()) {
        (void)Window::DoEvents(&window, 1, 0, 100);
        if (done()) break;
        if (!box.allow_abort || MonotonicMillis() - start <= kTerminalWaitAbortMs) continue;
        const char* question = Translate("Operation is taking too long. Do you wish to abort?");
        if (Question() ? Question()(question) : Confirm(question, nullptr)) {
            over = false;
            break;
        }
        start = MonotonicMillis();
    }
    window.hide();
    return over;
}

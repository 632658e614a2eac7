#include "payments/terminal/terminal_wait_box.h"

#include <utility>

#include "foundation/translation/translate.h"
#include "ui/dialogs/wait_box.h"

namespace {

// Kept inside the function so that it is built on first use, whatever the initialisation order.
TerminalWaitStandIn& StandIn() {
    static TerminalWaitStandIn stand_in;
    return stand_in;
}

}  // namespace

void SetTerminalWaitQuestion(TerminalWaitQuestion question) { SetWaitAbortQuestion(std::move(question)); }

void SetTerminalWaitStandIn(TerminalWaitStandIn stand_in) { StandIn() = std::move(stand_in); }

bool RunTerminalWaitBox(const TerminalWaitBox& box, const std::function<bool()>& done) {
    if (StandIn()) {
        if (!done()) StandIn()(box);
        return true;
    }
    WaitBox wait({Translate("Message"), 11, 17, 40, 8});
    wait.Add({Translate(box.title_line), 1, 2, -1}).Add({box.text, 5, 2, -1});
    if (box.allow_abort) wait.OfferAbort(kTerminalWaitAbortMs, nullptr);
    return wait.Run(done);
}

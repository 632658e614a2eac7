/*
 * Shows the driver's three windows and returns what the operator did. Each entry function builds
 * its window object, runs it until there is a result and destroys it again, so nothing is kept
 * from one call to the next. The menu and the time-out dialog loop on Window::DoEvents and act on
 * the code of the pressed button. The wait box is driven by the caller's done function instead.
 */
#include "payments/ingenico/ingenico_v2_windows.h"

#include <memory>
#include <utility>
#include <vector>

#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/label.h"
#include "ui/dialogs/wait_box.h"
#include "ui/input/speaker.h"
#include "ui/window/window.h"

namespace {

struct MenuRow {
    int layer, left, top, code;
    const char* caption;
};

// Codes 1 to 3 belong to the tab buttons, so an action here needs a code of 4 or more; a lower one
// would switch tabs instead of ending the menu.
constexpr MenuRow kMenuButtons[] = {
    {1, 2, 10, 4, "Open Period"},
    {1, 14, 10, 5, "Close Period"},
    {1, 26, 10, 6, "Repeat\\Last Receipt"},
    {2, 2, 10, 7, "Refund"},
    {3, 2, 10, 8, "Upload\\Offline\\Records"},
    {3, 14, 10, 9, "Print\\Offline\\Records"},
    {3, 26, 10, 10, "Helpdesk\\Ticket"},
    {3, 2, 18, 11, "Communication\\Test"},
    {3, 14, 18, 12, "Main\\Menu"},
    {3, 26, 18, 13, "Client\\Menu"},
    {3, 2, 26, 14, "Supervisor\\Menu"},
    {3, 14, 26, 15, "Maintenance\\Menu"},
};

class MenuWindow {
  public:
    MenuWindow() {
        for (const MenuRow& row : kMenuButtons)
            buttons_.push_back(std::make_unique<Button>(&window_, row.left, row.top, 11, 7,
                                                        Translate(row.caption), row.code, 511, 0));
    }

    int Run() {
        ShowLayer(1);
        window_.show(false);
        int code = -1;
        for (;;) {
            code = Window::DoEvents(&window_, 0, 0, 0);
            // A tab button only swaps the visible actions and the menu stays open: code 2 hides
            // the period buttons and shows Refund.
            if (code >= 1 && code <= 3) {
                ShowLayer(code);
                continue;
            }
            if (code >= 4 || code < 0) break;
        }
        window_.hide();
        return code;
    }

  private:
    // Pairs buttons by index with the rows of kMenuButtons, so the constructor must add them in
    // table order.
    void ShowLayer(int layer) {
        for (size_t i = 0; i < buttons_.size(); ++i)
            buttons_[i]->SetVisibleState(kMenuButtons[i].layer == layer);
    }

    // Declared before the buttons, which take its address: members are built in this order and
    // destroyed in reverse.
    Window window_{11, 10, 39, 35, "Ingenico v2"};
    Button supervisor_{&window_, 1, 1, 12, 7, Translate("Supervisor"), 1, 511, 0};
    Button client_{&window_, 14, 1, 12, 7, Translate("Client"), 2, 511, 0};
    Button maintenance_{&window_, 27, 1, 11, 7, Translate("Maintenance"), 3, 511, 0};
    std::vector<std::unique_ptr<Button>> buttons_;
};

class TimeoutDialog {
  public:
    int Run() {
        window_.show(false);
        Beep();
        int choice = 0;
        // Any code outside 1 to 3 is ignored and the question stays up, so the caller gets one of
        // the three choices.
        while (choice < kTimeoutOk || choice > kTimeoutPrintLast)
            choice = Window::DoEvents(&window_, 0, 0, 0);
        window_.hide();
        return choice;
    }

  private:
    Window window_{8, 16, 50, 16, "Confirmation"};
    Label title_{&window_, 1, 1, Translate("Communication Timeout\aTPA"), 2, 255, 0, 0};
    Label confirm_{
        &window_, 1,   3, Translate("Please confirm that the transaction terminated successfully."),
        2,        255, 0, 0};
    Label advise_{&window_, 1,   5, Translate("Advise to reprint the last transaction's receipt."),
                  1,        255, 0, 0};
    Button ok_{&window_, 38, 9, 11, 6, Translate("Ok"), kTimeoutOk, 511, 0};
    Button cancel_{&window_, 26, 9, 11, 6, Translate("Cancel"), kTimeoutCancel, 767, 0};
    Button print_{&window_, 1, 9, 16, 6, Translate("Print\\Last Receipt"), kTimeoutPrintLast, 2303, 0};
};

}  // namespace

int RunIngenicoV2Menu() { return MenuWindow().Run(); }

int RunIngenicoV2TimeoutDialog() { return TimeoutDialog().Run(); }

bool RunIngenicoV2Wait(const char* text, const std::function<bool()>& done, std::function<void()> abort) {
    WaitBox box({Translate("Message\aTPA"), 11, 17, 40, 8, false, 0});
    box.Add({Translate("Processing electronic account operation\aTPA"), 1, 3, 255})
        .Add({Translate(text), 5, 1, 255});
    // An empty abort function means that no abort is offered, and the box then waits for done
    // alone.
    if (abort) box.OfferAbort(kIngenicoV2AbortMs, std::move(abort));
    return box.Run(done);
}

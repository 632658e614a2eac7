/*
 * Runs the modal choosers: each builds its window from the caller's layout, loops over events and
 * returns once the operator decides or a toolbar command is pending. The list and the amount
 * prompt return an optional that is empty when nothing was accepted. The button menu instead stays
 * open across presses and passes each one to PressCashMenuButton, which checks access before
 * acting. A pending toolbar command is never cleared here, so enclosing loops see it too.
 */
#include "cashmachines/dialogs/cash_choosers.h"

#include <memory>

#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kOkColour = 511;
constexpr int kCancelColour = 767;
constexpr int kAmountField = 10;

}  // namespace

std::optional<int> RunCashListChooser(const CashListChooser& chooser) {
    Window window(chooser.window.left, chooser.window.top, chooser.window.width, chooser.window.height,
                  Translate(chooser.title));
    ListBox list(&window, chooser.list.left, chooser.list.top, chooser.list.width, chooser.list.height, "",
                 0);
    for (const CashChoice& choice : chooser.choices) list.AddItem(Translate(choice.text), choice.code, 0);
    // A code that is not in the list makes SetSelected return a negative number, and the first
    // item is selected instead.
    if (chooser.selected < 0 || list.SetSelected(chooser.selected) < 0) list.SelectFirst();
    Button ok(&window, chooser.ok.left, chooser.ok.top, chooser.ok.width, chooser.ok.height, Translate("OK"),
              kOk, kOkColour, 28);
    Button cancel(&window, chooser.cancel.left, chooser.cancel.top, chooser.cancel.width,
                  chooser.cancel.height, Translate("Cancel"), kCancel, kCancelColour, 0);
    window.Center(false);
    std::optional<int> chosen;
    for (;;) {
        const int code = Window::DoEvents(&window, 1, 0, 0);
        // OK without a selected item, as with an empty list, is ignored and the window stays open.
        if (code == kOk && list.SelectedIndex() >= 0) {
            chosen = list.SelectedCode();
            break;
        }
        if (code == kCancel || PendingToolbarCommand != kToolbarNone) break;
    }
    window.hide();
    return chosen;
}

// A rule supplied by the caller replaces the default completely, so it must refuse zero itself if
// zero is not wanted. By default 0 is refused and 0.01 accepted.
bool CashAmountAllowed(const CashAmountPrompt& prompt, double value) {
    return prompt.allows ? prompt.allows(value) : value > 0.000001;
}

std::optional<double> RunCashAmountPrompt(const CashAmountPrompt& prompt) {
    Window window(prompt.window.left, prompt.window.top, prompt.window.width, prompt.window.height,
                  Translate(prompt.title));
    std::unique_ptr<Label> label;
    if (prompt.label)
        label = std::make_unique<Label>(&window, prompt.label_at.left, prompt.label_at.top,
                                        Translate(prompt.label), 2, 255, 0, 0);
    // The result is read back from the field, so even an untouched amount has passed through this
    // two-decimal text.
    const String shown = String::Format("%.2f", prompt.value);
    Edit field(&window, prompt.field.left, prompt.field.top, prompt.field.width, shown.CStr(),
               static_cast<int>(EditType::Money), true, kAmountField, Translate(prompt.caption), 0, 20, false,
               0);
    Button cancel(&window, prompt.cancel.left, prompt.cancel.top, prompt.cancel.width, prompt.cancel.height,
                  Translate("Cancel"), kCancel, kCancelColour, 0);
    Button ok(&window, prompt.ok.left, prompt.ok.top, prompt.ok.width, prompt.ok.height, Translate("OK"), kOk,
              kOkColour, 28);
    // Sets the button for the starting value, before the first events are handled.
    ok.SetEnableState(CashAmountAllowed(prompt, field.GetDouble()));
    window.Center(false);
    std::optional<double> amount;
    for (;;) {
        const int code = Window::DoEvents(&window, 1, 0, 0);
        // Checked again after the events, since the text may have changed in the same pass; OK
        // counts only if the value is allowed now.
        const bool allowed = CashAmountAllowed(prompt, field.GetDouble());
        ok.SetEnableState(allowed);
        if (code == kOk && allowed) {
            amount = field.GetDouble();
            break;
        }
        if (code == kCancel || PendingToolbarCommand != kToolbarNone) break;
    }
    window.hide();
    return amount;
}

// Acts on the first button with the code. Access is checked before anything is logged or run, so a
// refused press leaves only the warning. An unknown code also returns false, but without a
// warning.
bool PressCashMenuButton(const CashButtonMenu& menu, int code) {
    for (const CashMenuButton& button : menu.buttons) {
        if (button.code != code) continue;
        if (button.access != 0) {
            // A supplied may_do replaces the employee check entirely.
            const bool allowed =
                menu.may_do ? menu.may_do(button.access) : EmployeeMayDo(CurrentEmployee(), button.access);
            if (!allowed) {
                QueueWarning(Translate("User has no access to execute this function!"));
                return false;
            }
        }
        // Logged before the action, so the entry is there even if the action fails. The text goes
        // through "%s", so a percent sign in it is not read as a format.
        if (button.log) Log(LogCategory::Device, 1, "%s", button.log);
        if (button.action) button.action();
        return true;
    }
    return false;
}

void RunCashButtonMenu(const CashButtonMenu& menu) {
    Window window(menu.window.left, menu.window.top, menu.window.width, menu.window.height,
                  Translate(menu.title));
    // Each button is allocated on its own, so its address stays the same when the vector grows.
    std::vector<std::unique_ptr<Button>> buttons;
    for (const CashMenuButton& button : menu.buttons)
        buttons.push_back(std::make_unique<Button>(&window, button.left, button.top, menu.button_width,
                                                   menu.button_height, Translate(button.caption), button.code,
                                                   255, 0));
    // A disabled menu still opens and runs its loop, so the operator has to leave it as usual.
    if (!menu.enabled)
        for (auto& button : buttons) button->SetEnableState(false);
    window.Center(false);
    for (;;) {
        const int code = Window::DoEvents(&window, 0, 0, 0);
        // The exit test comes first, so a press that arrives together with a toolbar command is
        // dropped. Codes 0 and -1 are neither an exit nor a button, and the loop goes on.
        if (PendingToolbarCommand != kToolbarNone || code < -1) break;
        if (code > 0) (void)PressCashMenuButton(menu, code);
    }
    while (!buttons.empty()) buttons.pop_back();
    window.hide();
}

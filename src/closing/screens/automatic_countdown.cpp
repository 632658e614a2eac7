/*
 * Shows a modal countdown before an automatic closing or opening and reports whether to go ahead.
 * The two public functions each fill a form with texts, geometry and duration, and one window
 * class lays it out and runs the loop. Letting the time run out counts as consent, so only the
 * Cancel button stops the action.
 */
#include "closing/screens/automatic_countdown.h"

#include "foundation/text/string.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/help/help_viewer.h"
#include "ui/window/window.h"

namespace {

enum DialogCode : int { kOk = 1, kCancel = 2, kHelp = 3 };
constexpr int kCountdownHelp = 5050;
constexpr int kCloseSeconds = 120;
constexpr int kOpeningSeconds = 30;
// Well below a second, so the loop looks at the clock several times for each number shown.
constexpr int kTickWaitMs = 250;
constexpr int kCounterSize = 4;

// The rows that tell one countdown from the other.
struct CountdownForm {
    int top;
    int height;
    const char* title;
    const char* lead;
    const char* confirm;
    int seconds;
    // Borrowed: the caller's vector must outlive the window.
    const std::vector<std::string>* names;  // listed above the count; null for none
};

// The members are initialised in the order of their declaration: body_ and window_ must stay ahead
// of the controls, which use both.
class CountdownWindow {
  public:
    explicit CountdownWindow(const CountdownForm& form)
        : form_(form),
          body_(form.names ? 14 : 1),
          window_(15, form.top, 34, form.height, Translate(form.title)),
          names_(&window_, 1, 1, 32, 12, "", 0),
          lead_(&window_, 2, body_, Translate(form.lead), 2, -1, 0, 0),
          counter_(&window_, 12, body_ + 2, "", kCounterSize, -1, 0, 0),
          seconds_(&window_, 2, body_ + 7, Translate("seconds."), 2, -1, 0, 0),
          confirm_(&window_, 2, body_ + 9, Translate(form.confirm), 2, -1, 0, 0),
          ok_(&window_, 1, body_ + 12, 10, 5, Translate("OK"), kOk, kOkButtonColour, 0),
          cancel_(&window_, 12, body_ + 12, 10, 5, Translate("Cancel"), kCancel, kCancelButtonColour, 0),
          help_(&window_, 23, body_ + 12, 10, 5, Translate("Help"), kHelp, kHelpButtonColour, 0) {
        if (form.names) {
            int code = 15;
            for (const std::string& name : *form.names) names_.AddItem(name.c_str(), code += 16, 0);
        } else {
            names_.Hide();
        }
    }

    CountdownAnswer Run() {
        int64_t start = GetTicks();
        int shown = -1;
        for (;;) {
            // Whole elapsed seconds are subtracted, so a count of 30 shows 30 during the first
            // second and 1 during the last, and ends at 30 seconds without showing 0.
            const int remaining = form_.seconds - static_cast<int>((GetTicks() - start) / kTicksPerSecond);
            if (remaining <= 0) break;
            // Touches the label only when the number changes; the initial -1 makes the first pass
            // fill it.
            if (remaining != shown) {
                counter_.SetCaption(String::Format("%d", remaining).CStr());
                shown = remaining;
            }
            const int code = Window::DoEvents(&window_, 0, 0, kTickWaitMs);
            if (code == kOk) break;
            if (code == kCancel) {
                window_.hide();
                return CountdownAnswer::Cancelled;
            }
            if (code == kHelp) {
                ShowHelpPage(kCountdownHelp);
                // Reading the help must not use up the time to decide, so the full count starts
                // again afterwards.
                start = GetTicks();
            }
        }
        window_.hide();
        return CountdownAnswer::GoAhead;
    }

  private:
    CountdownForm form_;
    int body_;
    Window window_;
    ListBox names_;
    Label lead_;
    Label counter_;
    Label seconds_;
    Label confirm_;
    Button ok_;
    Button cancel_;
    Button help_;
};

// Returns the untranslated text, which the window's constructor passes to Translate. A count of 0
// takes the plural.
const char* OpeningLead(OpeningKind kind, size_t count) {
    if (kind == OpeningKind::Cashiers)
        return count == 1 ? "Cashier will be opened in" : "Cashiers will be opened in";
    return count == 1 ? "Session will be opened in" : "Sessions will be opened in";
}

}  // namespace

CountdownAnswer AutomaticCloseCountdown() {
    const CountdownForm form{
        14,     21, "Automatic Closing Day", "Day will be closed in", "may confirm to close", kCloseSeconds,
        nullptr};
    return CountdownWindow(form).Run();
}

CountdownAnswer AutomaticOpeningCountdown(OpeningKind kind, const std::vector<std::string>& names) {
    const CountdownForm form{13,
                             32,
                             "Automatic Openning",
                             OpeningLead(kind, names.size()),
                             "may confirm to open",
                             kOpeningSeconds,
                             &names};
    return CountdownWindow(form).Run();
}

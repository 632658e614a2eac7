/*
 * Shows the closing summary of a payment and holds the handler through which partial payments are
 * run. The summary works out paid and change from the lines of a PaymentSet and keeps its window
 * up until a toolbar command arrives. The handler sits in one shared slot that is empty until
 * SetPartialPaymentHandler fills it, and the other two partial-payment functions read that slot.
 */
#include <utility>

#include "data/params/parameters.h"
#include "foundation/format/money.h"
#include "foundation/translation/translate.h"
#include "sales/paying/payment_dialogs.h"
#include "ui/components/bevel.h"
#include "ui/components/label.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr double kEpsilon = 1e-6;
constexpr int kLargeFigure = 4;

// Built on first use, so it can be set at any point of program start, whatever the order in which
// other static objects are built.
PartialPaymentHandler& PartialHandler() {
    static PartialPaymentHandler handler;
    return handler;
}

// Total, paid and change in three framed rows, until Escape.
class PaymentSummaryWindow {
  public:
    PaymentSummaryWindow(double total, double paid, double change)
        : total_text_(FormatMoney(total)),
          paid_text_(FormatMoney(paid)),
          change_text_(FormatMoney(change)),
          window_(11, 12, 40, 28, Translate("Payment")),
          total_caption_(&window_, 1, 1, Translate("Total"), 1, -1, 0, 0),
          total_frame_(&window_, 1, 3, 38, 6, 1, 1),
          total_(&window_, 3, 4, total_text_.CStr(), kLargeFigure, -1, 0, 0),
          paid_caption_(&window_, 1, 10, Translate("Paid"), 1, -1, 0, 0),
          paid_frame_(&window_, 1, 12, 38, 6, 1, 1),
          paid_(&window_, 3, 13, paid_text_.CStr(), kLargeFigure, -1, 0, 0),
          change_caption_(&window_, 1, 19, Translate("Change"), 1, -1, 0, 0),
          change_frame_(&window_, 1, 21, 38, 6, 1, 1),
          change_(&window_, 3, 22, change_text_.CStr(), kLargeFigure, -1, 0, 0) {}

    void Run() {
        while (PendingToolbarCommand == kToolbarNone) (void)Window::DoEvents(&window_, 1, 0, 0);
        // Cleared so that the window the user returns to does not take the same command as its
        // own.
        PendingToolbarCommand = kToolbarNone;
        window_.hide();
    }

  private:
    // Declared before the labels, which are built from pointers into these strings.
    String total_text_, paid_text_, change_text_;
    Window window_;
    Label total_caption_;
    Bevel total_frame_;
    Label total_;
    Label paid_caption_;
    Bevel paid_frame_;
    Label paid_;
    Label change_caption_;
    Bevel change_frame_;
    Label change_;
};

}  // namespace

void ShowChangeWindow(double due, const PaymentSet& set) {
    if (GetParamInt("CGWD", 0) != 0) ShowPaymentSummary(set, due);
}

void ShowPaymentSummary(const PaymentSet& set, double due) {
    // Only positive lines count as paid. With lines of 50 and -10 and 40 due, paid is 50 and
    // change is 10.
    double paid = 0;
    for (const PaymentLine& line : set.Lines())
        if (line.value > kEpsilon) paid += line.value;
    double change = RoundMoney(paid - due);
    // A payment below the amount due shows zero change, not a negative figure.
    if (change < kEpsilon) change = 0;
    PaymentSummaryWindow(due, paid, change).Run();
}

void SetPartialPaymentHandler(PartialPaymentHandler handler) { PartialHandler() = std::move(handler); }

bool PartialPaymentAvailable() { return static_cast<bool>(PartialHandler()); }

bool RunPartialPayment(Mesa& table, const EmployeeRecord& employee) {
    // Without a handler this gives false, the same answer as when no part was paid.
    return PartialHandler() && PartialHandler()(table, employee);
}

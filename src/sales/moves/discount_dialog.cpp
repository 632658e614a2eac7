// An offer on chosen lines: the employee moves lines to the right and gives a percentage, or the
// value it should come to, and the lines on the right carry that offer once confirmed.
#include <algorithm>

#include "data/memory/remembered_values.h"
#include "foundation/translation/translate.h"
#include "net/counters/counters.h"
#include "sales/moves/line_move_panel.h"
#include "sales/tables/merge_all_lines.h"
#include "sales/tables/mesa.h"
#include "ui/components/edit.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr double kZero = 1e-6;
constexpr double kDefaultPercentage = 10;
constexpr int kOfferButtonColour = -1;

enum DiscountCode : int { kValueTyped = 8, kRemoveLeftOffers = 9, kPercentageTyped = 15 };

// Works on two copies of the table: the left one starts with all the lines, the right one with
// none. The table itself is not changed before Confirm, so cancelling just drops the copies.
class DiscountWindow {
  public:
    DiscountWindow(Mesa& table, const EmployeeRecord& employee)
        : table_(table),
          employee_(employee),
          left_copy_(table.state.table_number, table.state.local_code, true),
          right_copy_(table.state.table_number, table.state.local_code, true),
          window_(4, 4, 72, 46, Translate("Discount")),
          panel_(window_, Translate("Consumption"), Translate("Discount"), 36, 0, 0),
          percentage_(&window_, 1, 39, 14, "0", static_cast<int>(EditType::Calculator), true,
                      kPercentageTyped, Translate("Percentage"), 0, 9, false, 0),
          value_(&window_, 17, 39, 14, "0", static_cast<int>(EditType::Money), true, kValueTyped,
                 Translate("Discount Value"), 0, 12, false, 0),
          remove_offers_(&window_, 32, 38, 15, 6, Translate("Remove offers"), kRemoveLeftOffers,
                         kOfferButtonColour, 0),
          cancel_(&window_, 55, 38, 7, 6, Translate("Cancel"), kPanelCancel, kCancelButtonColour, 0),
          ok_(&window_, 63, 38, 7, 6, Translate("OK"), kPanelOk, kOkButtonColour, 0) {
        left_copy_.CopyFrom(table);
        // Only the header and state are copied, which gives the right side the table's settings
        // but none of its lines.
        right_copy_.header = table.header;
        right_copy_.state = table.state;
        // Hides the panel's quantity field and makes Handle refuse its code 8, which this dialog
        // uses for kValueTyped.
        panel_.UseUnitMoves();
        double remembered = RecallDouble("Oferta%d", employee.code);
        // Covers an employee with no remembered percentage as well as a remembered 0; both start
        // at 10.
        if (remembered < kZero) remembered = kDefaultPercentage;
        percentage_.SetPrecision(2);
        percentage_.SetDouble(remembered);
    }

    void Run() {
        panel_.Show(left_copy_, right_copy_, false);
        int code = kPanelCancel;
        for (;;) {
            code = Window::DoEvents(&window_, 0, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) {
                // Escape is used up here and closes just this dialog. Other toolbar commands stay
                // pending, so the caller still sees them.
                if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
                code = kPanelCancel;
            }
            if (code == kPanelOk || code == kPanelCancel) break;
            Act(code);
        }
        window_.hide();
        if (code == kPanelOk) Confirm();
    }

  private:
    void Act(int code) {
        if (code == kRemoveLeftOffers) {
            left_copy_.lines.ApplyOfferFactor(0);
            left_copy_.RecalcTotal();
            left_copy_.ShowLines(panel_.LeftList(), false);
        }
        if (code == kValueTyped) TakeValue(value_.GetDouble());
        if (code >= static_cast<int>(LineMove::AllRight) && code <= static_cast<int>(LineMove::AllLeft)) {
            // The lines move without the offer given here, which the right side then gets afresh.
            right_copy_.lines.ApplyOfferFactor(0);
            (void)panel_.Handle(code, left_copy_, right_copy_, {});
        }
        // Runs after every code, which is why a typed percentage needs no branch of its own. It
        // also puts back the offer that the steps above strip from the right side.
        ApplyOffer();
    }

    // The value the chosen lines are to come down by, as a percentage of their total.
    void TakeValue(double value) {
        // The value is the amount to take off: 5 on a total of 40 gives 12.5 percent. A value
        // above the total or below zero is ignored, and ApplyOffer then overwrites the field with
        // the amount of the current percentage.
        const double total = UndiscountedTotal();
        if (value > total || value < -kZero) return;
        if (total > kZero) percentage_.SetDouble(value * 100 / total);
    }

    // Strips the offer from the right copy to get this total, so a caller has to apply the offer
    // again afterwards, as Act does through ApplyOffer.
    double UndiscountedTotal() {
        right_copy_.lines.ApplyOfferFactor(0);
        right_copy_.RecalcTotal();
        return right_copy_.header.total;
    }

    double Percentage() {
        const double percentage = std::clamp(percentage_.GetDouble(), 0.0, 100.0);
        // Writes the field only when the limit changed it, so a typed 130 turns into 100 on
        // screen.
        if (percentage != percentage_.GetDouble()) percentage_.SetDouble(percentage);
        return percentage;
    }

    void ApplyOffer() {
        const double percentage = Percentage();
        // Taken before the offer is applied, since the value shown is the difference between the
        // two totals: 40 before and 35 after gives 5. With no lines on the right the total is not
        // recalculated and the value is 0.
        const double total = UndiscountedTotal();
        if (!right_copy_.lines.IsEmpty()) {
            right_copy_.lines.ApplyOfferFactor(percentage / 100, employee_.code,
                                               GetCounterNumber(kSessionCounter, 1));
            right_copy_.RecalcTotal();
        }
        value_.SetDouble(total - right_copy_.header.total);
        right_copy_.ShowLines(panel_.RightList(), false);
    }

    void Confirm() {
        const double percentage = Percentage();
        table_.lines.ApplyOfferFactor(0);
        // Lines left without the offer and lines carrying it come together in the left copy, which
        // then replaces the table's lines. Numbering and total follow, because they must reflect
        // the new list.
        MergeAllLines(left_copy_, right_copy_.lines);
        table_.lines = std::move(left_copy_.lines);
        table_.NumberPendingLines();
        table_.RecalcTotal();
        RememberDouble(true, percentage, "Oferta%d", employee_.code);
    }

    Mesa& table_;
    const EmployeeRecord& employee_;
    Mesa left_copy_;
    Mesa right_copy_;

    Window window_;
    LineMovePanel panel_;
    Edit percentage_;
    Edit value_;
    Button remove_offers_;
    Button cancel_;
    Button ok_;
};

}  // namespace

void Mesa::DiscountDialog(const EmployeeRecord& employee) {
    // Locked before DiscountWindow copies the lines, so the copies cannot fall behind a change
    // made at another terminal before Confirm replaces the lines.
    DialogTableLock lock(*this);
    if (!lock) {
        (void)ErrorBox(ErrorType::Share, Translate("Table being used by another terminal."));
        return;
    }
    DiscountWindow(*this, employee).Run();
    // Reached after Cancel as well as OK; after Cancel it writes the table with the lines it had
    // before.
    lock.Finish(true);
}

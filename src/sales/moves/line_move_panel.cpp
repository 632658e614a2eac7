/*
 * Provides what the line-moving dialogs share: a guard for the table's lock and a panel that turns
 * event codes into moves between two copies of a table. A dialog tests the guard, shows the copies
 * and passes its codes to Handle, which reads the quantity and calls MoveTableLines. The panel
 * keeps no lines itself, just whether the quantity was weighed and whether moves go by single
 * units.
 */
#include "sales/moves/line_move_panel.h"

#include <cmath>

#include "data/catalogue/product_records.h"
#include "foundation/translation/translate.h"
#include "sales/lines/line_articles.h"
#include "sales/screens/sales_screen_parts.h"
#include "sales/tables/mesa.h"
#include "ui/window/window.h"

namespace {

constexpr double kZero = 1e-6;
constexpr int kMoveButtonColour = -1;
constexpr int kScaleButtonColour = -1;

}  // namespace

DialogTableLock::DialogTableLock(Mesa& table) : table_(table) {
    // A lock held from before leaves taken_here_ false, so Finish does not release it under the
    // caller. If the lock cannot be had, both flags stay false and Finish does nothing.
    if (table.LockHeld()) {
        held_ = true;
        return;
    }
    held_ = table.RetryLockWhileShort() == TableLockResult::Held;
    taken_here_ = held_;
}

DialogTableLock::~DialogTableLock() { Finish(false); }

void DialogTableLock::Finish(bool write) {
    if (!held_) return;
    // Cleared first, so the destructor that runs after an explicit Finish neither writes nor
    // unlocks a second time.
    held_ = false;
    if (taken_here_)
        table_.Unlock(write);
    else if (write)
        table_.Save(true);
}

LineMovePanel::LineMovePanel(Window& window, const char* left_caption, const char* right_caption,
                             int list_rows, int scale_left, int scale_top)
    : left_(&window, 1, 1, 30, list_rows, left_caption, kPanelLeftList),
      all_right_(&window, 32, 3, 7, 6, ">>", static_cast<int>(LineMove::AllRight), kMoveButtonColour, 0),
      chosen_right_(&window, 32, 10, 7, 6, ">", static_cast<int>(LineMove::ChosenRight), kMoveButtonColour,
                    0),
      chosen_left_(&window, 32, 17, 7, 6, "<", static_cast<int>(LineMove::ChosenLeft), kMoveButtonColour, 0),
      all_left_(&window, 32, 24, 7, 6, "<<", static_cast<int>(LineMove::AllLeft), kMoveButtonColour, 0),
      quantity_(&window, 32, 32, 7, "1", static_cast<int>(EditType::Calculator), true, kPanelQuantity,
                Translate("Qty"), 0, 9, false, 0),
      right_(&window, 40, 1, 30, list_rows, right_caption, kPanelRightList),
      scale_(&window, scale_left, scale_top, 7, 6, Translate("Scale"), kPanelWeigh, kScaleButtonColour, 0) {
    quantity_.SetPrecision(3);
    quantity_.SetDouble(1);
    if (!Scale().present) scale_.Hide();
}

void LineMovePanel::Show(const Mesa& left, const Mesa& right, bool left_skips_subtotalled) {
    left.ShowLines(left_, left_skips_subtotalled);
    right.ShowLines(right_, false);
}

void LineMovePanel::Weigh() {
    const ScaleState& scale = Scale();
    // An invalid or practically zero weight leaves the quantity and its weighed_ mark as they
    // were.
    if (!scale.weight_valid || std::fabs(scale.weight) <= kZero) return;
    quantity_.SetDouble(scale.weight);
    weighed_ = true;
}

void LineMovePanel::UseUnitMoves() {
    unit_moves_ = true;
    quantity_.Hide();
    scale_.Hide();
}

bool LineMovePanel::Handle(int code, Mesa& left, Mesa& right, LineMoveOptions options) {
    if (unit_moves_ && (code == kPanelWeigh || code == kPanelQuantity)) return false;
    if (code == kPanelWeigh) {
        Weigh();
        return true;
    }
    if (code == kPanelQuantity) {
        // A typed quantity replaces the weight, so no packaging may be taken off it.
        weighed_ = false;
        return true;
    }
    // Relies on the four moves having consecutive values from AllRight to AllLeft.
    if (code < static_cast<int>(LineMove::AllRight) || code > static_cast<int>(LineMove::AllLeft))
        return false;
    const auto move = static_cast<LineMove>(code);
    // For a weighed 1.250 and a net_weight of 0.050, moving the chosen line right takes 1.200. The
    // options are this method's own copy, so the caller's stay unchanged.
    options.quantity = unit_moves_ ? 1 : quantity_.GetDouble();
    // A weighed quantity moved out of a line is the weight less its article's packaging.
    if (weighed_ && move == LineMove::ChosenRight)
        if (const OrderLine* line = left.lines.SelectedLine(left_))
            if (const auto article = LineArticle(line->main.product_code))
                options.quantity -= article->net_weight;
    weighed_ = false;
    MoveTableLines(move, left_, right_, left, right, options);
    quantity_.SetDouble(1);
    return true;
}

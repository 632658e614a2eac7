/*
 * Lets an operator pick a count per denomination. The model clamps every count and decides whether
 * OK is allowed, while the window loop turns control codes into model calls and then redraws
 * everything from the model. The list is handed back on OK; the other ways out return nothing.
 */
#include "cashmachines/dialogs/denomination_grid.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "cashmachines/base/cash_machine.h"
#include "foundation/format/money.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kMaxCount = 999;
constexpr int kRowHeight = 6;

}  // namespace

DenominationCounts::DenominationCounts(DenominationList rows, bool limited, DenominationOkRule rule,
                                       int64_t target_cents)
    : list_(std::move(rows)),
      limited_(limited),
      rule_(rule),
      initial_target_(target_cents),
      target_(target_cents) {
    for (Denomination& row : list_.Rows()) row.count = 0;
}

// Stays within 0 and 999, so Set can use it as the upper bound of std::clamp. A limited row with
// level -1 gives 0, one with level 1500 gives 999.
int DenominationCounts::Limit(int row) const {
    return limited_ ? std::min(std::max(Row(row).level, 0), kMaxCount) : kMaxCount;
}

bool DenominationCounts::Usable(int row) const { return Limit(row) >= 1; }
bool DenominationCounts::Capped(int row) const { return Row(row).count >= Limit(row); }

void DenominationCounts::Set(int row, int count) {
    // Row() does not check its index, so Set and Add both turn away a row outside the list first.
    if (row < 0 || row >= Rows()) return;
    list_.Rows()[row].count = std::clamp(count, 0, Limit(row));
}

void DenominationCounts::Add(int row, int delta) {
    if (row < 0 || row >= Rows()) return;
    // Going through Set applies the clamp: one less than 0 stays 0, and one more than the limit
    // stays at the limit.
    Set(row, Row(row).count + delta);
}

void DenominationCounts::Clean() {
    for (Denomination& row : list_.Rows()) row.count = 0;
    target_ = initial_target_;
}

// Not a plain query: with AtLeastTarget it also moves the target, so call it after a count changes
// and before TargetCents is read.
bool DenominationCounts::OkAllowed() {
    switch (rule_) {
        case DenominationOkRule::Free:
            return true;
        case DenominationOkRule::EqualsTarget:
            return TotalCents() == target_;
        case DenominationOkRule::AtLeastTarget:
            // Compared with the initial target, not the moved one, so the target can come down
            // again. With 1000 asked, a total of 1500 sets the target to 1500, a later 1200 sets
            // it to 1200, and 800 restores 1000 and refuses OK.
            if (TotalCents() >= initial_target_) {
                target_ = TotalCents();
                return true;
            }
            target_ = initial_target_;
            return false;
    }
    return false;
}

std::optional<DenominationList> RunDenominationGrid(const DenominationGrid& grid, DenominationCounts counts) {
    Window window(grid.window.left, grid.window.top, grid.window.width, grid.window.height,
                  Translate(grid.title));
    const int rows = counts.Rows();
    // Rounded up so that the last column takes what is left: 8 rows in 3 columns give 10 / 3 = 3
    // per column, filled 3, 3 and 2.
    const int per_column = (rows + grid.columns - 1) / std::max(grid.columns, 1);
    struct RowControls {
        std::unique_ptr<Button> minus;
        std::unique_ptr<Edit> count;
        std::unique_ptr<Button> plus;
    };
    std::vector<RowControls> controls;
    int x = 1, y = 1;
    for (int n = 0; n < rows; ++n) {
        // Each row owns a block of 16 codes: the edit has the base, minus has base + 1 and plus
        // has base + 2. Row 2 gets 48, 49 and 50, and the loop below turns 50 back into row 50 /
        // 16 - 1 = 2, action 50 & 15 = 2. Codes up to 15 stay free for OK, Cancel and Clean.
        const int code = 16 * (n + 1);
        const String caption = FormatMoney(CentsToMoney(counts.Row(n).cents));
        RowControls row;
        row.minus = std::make_unique<Button>(&window, x, y, 6, 6, "-", code + 1, -1, 0);
        row.count = std::make_unique<Edit>(&window, x + 6, y, 6, "0", static_cast<int>(EditType::WholeNumber),
                                           true, code, caption.CStr(), 0, 3, false, 0);
        row.plus = std::make_unique<Button>(&window, x + 12, y, 6, 6, "+", code + 2, -1, 0);
        controls.push_back(std::move(row));
        y += kRowHeight;
        if ((n + 1) % per_column == 0) {
            y = 1;
            x += 12 + 7;
        }
    }
    const int bottom = 1 + per_column * kRowHeight + 2;
    Edit target(&window, 1, bottom, 15, "", static_cast<int>(EditType::Money), false, 0,
                Translate("Value to Change"), 0, 20, false, 0);
    Edit total(&window, 18, bottom, 15, "0", static_cast<int>(EditType::Money), false, 0, Translate("Value"),
               0, 20, false, 0);
    Button ok(&window, 47, bottom, 10, 6, Translate("OK"), 1, 511, 28);
    Button cancel(&window, 35, bottom, 10, 6, Translate("Cancel"), 2, 767, 1);
    Button clean(&window, grid.clean.left, grid.clean.top, grid.clean.width, grid.clean.height,
                 Translate("Clean"), 3, -1, 0);
    if (!grid.show_target) target.Hide();
    if (!grid.show_total) total.Hide();

    auto show = [&] {
        for (int n = 0; n < rows; ++n) {
            const Denomination& row = counts.Row(n);
            controls[n].count->SetInt(row.count);
            controls[n].minus->SetVisibleState(row.count > 0);
            controls[n].plus->SetVisibleState(counts.Usable(n) && !counts.Capped(n));
        }
        // Must come before the target is drawn, because OkAllowed may have just moved it.
        ok.SetEnableState(counts.OkAllowed());
        target.SetDouble(CentsToMoney(static_cast<int32_t>(counts.TargetCents())));
        total.SetDouble(CentsToMoney(static_cast<int32_t>(counts.TotalCents())));
    };
    show();
    window.Center(false);
    std::optional<DenominationList> chosen;
    for (;;) {
        const int code = Window::DoEvents(&window, 1, 0, 0);
        // A forced exit is tested before OK, so it leaves the result empty even when both arrive
        // together.
        if (PendingToolbarCommand != kToolbarNone || code == 2) break;
        if (code == 1 && counts.OkAllowed()) {
            chosen = counts.List();
            break;
        }
        if (code == 3) counts.Clean();
        if (code > 15) {
            const int row = code / 16 - 1;
            if (row < rows) {
                switch (code & 15) {
                    case 1:
                        counts.Add(row, -1);
                        break;
                    case 2:
                        counts.Add(row, 1);
                        break;
                    default:
                        counts.Set(row, controls[row].count->GetInt());
                        break;
                }
            }
        }
        // Redrawing after each event also writes a typed count back as the model clamped it.
        show();
    }
    window.hide();
    return chosen;
}

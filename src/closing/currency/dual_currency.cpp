/*
 * Flips or resets the shown currency in the shared money settings, then has the tables and the
 * whole screen redrawn from it.
 */
#include "closing/currency/dual_currency.h"

#include "data/params/applied_parameters.h"
#include "foundation/format/money.h"
#include "sales/tables/table_list.h"
#include "ui/input/card_data.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dirty_grid.h"

namespace {

constexpr int kEuro = 1;

}  // namespace

bool DualCurrencyOn() { return CurrentParameters().euro_flag != 0; }

bool EuroShown() { return CurrentMoneySettings().current_currency == kEuro; }

bool ToggleDualCurrency() {
    MoneySettings& money = CurrentMoneySettings();
    const bool dual = DualCurrencyOn();
    if (dual) {
        money.current_currency = money.current_currency == kEuro ? 0 : kEuro;
    } else {
        const int base = CurrentParameters().base_currency;
        // The base currency is already shown, so the redraw is spared; false is also what dual
        // holds on this branch.
        if (money.current_currency == base) return false;
        money.current_currency = base;
    }
    // The views follow the settings, so they are refreshed only after the currency has changed.
    for (int i = 0; i < TableCount(); ++i)
        if (Mesa* mesa = TableAt(i)) mesa->RefreshViews();
    InvalidateScreenCells(0, 0, ScreenColumns, ScreenRows);
    SignalCardEvent();  // wakes the screen loop's event wait
    return dual;
}

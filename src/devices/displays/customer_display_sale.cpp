#include "devices/displays/customer_display_sale.h"

#include <cmath>

#include "devices/displays/customer_display.h"
#include "devices/displays/customer_screen_messages.h"
#include "devices/displays/display_list.h"

namespace {

constexpr double kEpsilon = 1e-6;

struct SaleAmounts {
    double total = 0;
    double change = 0;
    double last_total = 0;
    double last_change = 0;
    bool compared = false;
};

SaleAmounts& Sale() {
    static SaleAmounts sale;
    return sale;
}

}  // namespace

void ClearCustomerScreen(bool reset_amounts, bool clear_content) {
    if (reset_amounts) Sale().total = Sale().change = 0;
    ClearDisplayList();
    CustomerScreenExtraLines().FreeContent(false);
    if (clear_content) CustomerScreenContent().FreeContent(false);
}

void SetCustomerDisplayTotal(double amount) { Sale().total = amount; }

double CustomerDisplayTotal() { return Sale().total; }

void SetCustomerDisplayChange(double amount) { Sale().change = amount; }

double CustomerDisplayChange() { return Sale().change; }

void ShowSaleOnCustomerDisplay() {
    const SaleAmounts& sale = Sale();
    const bool change = std::fabs(sale.change) > kEpsilon;
    (void)ShowOnCustomerDisplay(
        DisplayKind::FirstLineMain, {"TOTAL", sale.total, true},
        change ? CustomerDisplayLine{"CHANGE", sale.change, true} : CustomerDisplayLine{});
    SendCustomerScreenLines();
}

bool CustomerDisplayValuesChanged(double total, double change) {
    SaleAmounts& sale = Sale();
    const bool changed = !sale.compared || std::fabs(sale.last_total - total) > kEpsilon ||
                         std::fabs(sale.last_change - change) > kEpsilon;
    sale.compared = true;
    sale.last_total = total;
    sale.last_change = change;
    return changed;
}

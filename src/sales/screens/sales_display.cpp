/*
 * Sends the sale to the customer display in a set order: the screen is cleared, the table's lines
 * and then the new lines are handed over, the amounts are set, and the sale is shown last. A
 * deletion skips the handover and shows a short text or the remaining line.
 */
#include "sales/screens/sales_display.h"

#include <cmath>

#include "devices/displays/customer_display.h"
#include "devices/displays/customer_display_sale.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "sales/lines/order_line.h"
#include "sales/lines/order_line_list.h"
#include "sales/tables/mesa.h"

namespace {

// A table that is not open counts as 0, whatever total its header holds.
double OpenTotal(const Mesa& table) { return table.state.is_open ? table.header.total : 0.0; }

void HandOverSale(const Mesa& table, const OrderLineList* lines) {
    table.CopyLinesToDisplay();
    if (lines)
        for (int i = 0; i < lines->Count(); ++i) lines->At(i).AddToDisplayList();
}

}  // namespace

void DisplayTableTotal(const Mesa& table, const OrderLineList* lines, bool reset, bool no_total) {
    ClearCustomerScreen(reset);
    HandOverSale(table, lines);
    // New lines of 4.50 on an open table of 12.00 give 16.50.
    const double total = (lines ? lines->NetTotal() : 0.0) + OpenTotal(table);
    if (!no_total) SetCustomerDisplayTotal(total);
    ShowSaleOnCustomerDisplay();
}

void ShowChangeOnDisplay(const Mesa& table, const OrderLineList* lines, double total, double change) {
    // The tolerance keeps a floating-point remainder from showing as change; a negative change
    // still counts.
    const bool has_change = std::fabs(change) > 1e-6;
    (void)ShowOnCustomerDisplay(
        DisplayKind::FirstLineMain, {"TOTAL", total, true},
        has_change ? CustomerDisplayLine{"CHANGE", change, true} : CustomerDisplayLine{});
    // The two text lines above go out on every call, the full sale only when an amount has
    // changed.
    if (!CustomerDisplayValuesChanged(total, change)) return;
    ClearCustomerScreen(false);
    HandOverSale(table, lines);
    SetCustomerDisplayTotal(total);
    SetCustomerDisplayChange(change);
    ShowSaleOnCustomerDisplay();
}

void ShowDeletionOnDisplay(const Mesa& table, const OrderLineList& new_lines, const OrderLine* remaining,
                           bool quick) {
    ClearCustomerScreen(false);
    const char* canceled = Translate("Canceled");
    // Quick mode returns before any total is worked out or set.
    if (quick) {
        (void)ShowOnCustomerDisplay(DisplayKind::FirstLineMain, {canceled}, {});
        return;
    }
    const double total = new_lines.NetTotal() + OpenTotal(table);
    SetCustomerDisplayTotal(total);
    if (remaining) {
        remaining->ShowOnCustomerDisplay(total, &table);
        return;
    }
    const String name = table.DisplayName();
    (void)ShowOnCustomerDisplay(DisplayKind::FirstLineMain, {canceled}, {name.View(), total, true});
}

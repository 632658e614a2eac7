/*
 * Runs the keyboard screen for the whole mode when PEDTEC is set, and otherwise alternates between
 * choosing a table and selling on it. The screens report navigation through the shared
 * PendingToolbarCommand, tested after each step. Escape is cleared here, while another command
 * stays set and ends the mode.
 */
#include "sales/keyboard/sales_mode.h"

#include "data/access/current_employee.h"
#include "data/params/parameters.h"
#include "sales/keyboard/requests_by_keyboard.h"
#include "sales/maps/default_table.h"
#include "sales/maps/table_selection.h"
#include "sales/screens/sales_screen.h"
#include "sales/tables/table_list.h"
#include "ui/window/toolbar_state.h"

void SalesMode(int idle_seconds) {
    (void)idle_seconds;  // the main screen loop keeps the idle logout of the sales mode
    if (GetTerminalParamInt("PEDTEC", 0) != 0) {
        RequestsByKeyboard(CurrentEmployee());
        return;
    }
    int client = kNoClient;
    bool first = true;
    bool single = false;
    int table = DefaultTable();
    const Mesa* fixed = table != 0 ? FindMesa(table) : nullptr;
    // An accessible default table skips the selection on the first pass only; later passes ask for
    // a table.
    bool choose = !(fixed && fixed->MayAccess(CurrentEmployee()));
    for (;;) {
        if (choose) {
            // Only a selection made on the first pass sets single, so escape from its sales screen
            // leaves the mode; after a default table, escape leads to the selection.
            single = first;
            table = TableSelection(CurrentEmployee(), false, single, client);
        }
        if (table == 0 && PendingToolbarCommand == kToolbarNone) PendingToolbarCommand = kToolbarEscape;
        if (PendingToolbarCommand != kToolbarNone) {
            // Leaving the table selection goes back to the main screen loop's home.
            if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
            return;
        }
        while (OpenSalesScreen(table, CurrentEmployee(), client, nullptr, false, false) !=
                   SalesScreenResult::Done &&
               PendingToolbarCommand == kToolbarNone) {
        }
        if (PendingToolbarCommand == kToolbarEscape) {
            PendingToolbarCommand = kToolbarNone;
            if (single) return;
        } else if (PendingToolbarCommand != kToolbarNone) {
            return;
        }
        first = false;
        choose = true;
        client = kNoClient;
    }
}

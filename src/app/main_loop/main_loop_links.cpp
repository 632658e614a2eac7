#include "app/main_loop/main_loop_links.h"

#include "closing/currency/dual_currency.h"
#include "closing/reports/cashier_reports.h"
#include "closing/screens/quick_action_panel.h"
#include "closing/sessions/open_tables_list.h"
#include "drivers/printers/system_printer.h"
#include "sales/keyboard/partial_payment.h"
#include "sales/maps/table_totals_window.h"
#include "sales/screens/open_tables_screen.h"
#include "ui/window/dialog_loop.h"

void ConnectMainLoopScreens() {
    SetSystemPrinterSource([] { return GetSystemPrinter(); });
    SetReportSystemPrinterSource([] { return GetSystemPrinter(); });
    SetOpenTablesPrinter([](int employee) { PrintOpenTables(employee, -1); });
    // The payment dialog's partial payment works on the lock its caller holds.
    SetPartialPaymentHandler([](Mesa& table, const EmployeeRecord& employee) {
        return PartialPaymentDialog(&table, &employee, false);
    });
    DialogLoopLinks links = CurrentDialogLoopLinks();
    links.drawer_dialog = QuickActionPanel;
    links.switch_currency = ToggleDualCurrency;
    SetDialogLoopLinks(std::move(links));
}

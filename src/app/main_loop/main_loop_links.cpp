#include "app/main_loop/main_loop_links.h"

#include "closing/reports/cashier_reports.h"
#include "drivers/printers/system_printer.h"
#include "sales/maps/table_totals_window.h"

void ConnectMainLoopScreens() {
    SetSystemPrinterSource([] { return GetSystemPrinter(); });
    SetReportSystemPrinterSource([] { return GetSystemPrinter(); });
}

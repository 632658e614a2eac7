#include "app/main_loop/main_modes.h"

#include "app/backoffice/files_menu.h"
#include "app/backoffice/maintenance_menu.h"
#include "closing/screens/cashier_menu.h"
#include "data/params/parameters.h"
#include "integrations/plugins/plugin_chooser.h"
#include "sales/maps/table_map.h"
#include "sales/screens/sales_screen.h"

bool IsMainMode(int mode) {
    return mode == kTableMapMode || mode == kPlugInsMode || mode == kSalesMode || mode == kFilesMode ||
           mode == kCashierMode || mode == kMaintenanceMode;
}

void RunMainMode(int mode, int employee) {
    switch (mode) {
        case kTableMapMode:
            TableMapScreen(employee);
            return;
        case kPlugInsMode:
            RunPlugInsMode();
            return;
        case kSalesMode:
            SalesMode(GetTerminalParamInt("TIMEO3", 0));
            return;
        case kFilesMode:
            FilesMenu(employee);
            return;
        case kCashierMode:
            CashierOperationsMenu(employee);
            return;
        case kMaintenanceMode:
            MaintenanceMenu(employee);
            return;
        default:
            return;
    }
}

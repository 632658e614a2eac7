#include "app/main_loop/main_modes.h"

#include "app/backoffice/files_menu.h"
#include "app/backoffice/maintenance_menu.h"
#include "closing/screens/cashier_menu.h"
#include "data/params/parameters.h"
#include "foundation/log/log.h"
#include "foundation/settings/program_settings.h"
#include "integrations/plugins/obrowser.h"
#include "integrations/plugins/plugin_chooser.h"
#include "sales/keyboard/sales_mode.h"
#include "sales/screens/open_tables_screen.h"

namespace {

// The plug-in shows the page and returns when it is closed; it signs the request as this
// installation's. Without an address there is nothing to open.
void OpenTechnicalPortal() {
    const String address = String(ProgramSettings.GetText("TechnicalPortalAddress")).Trim();
    if (address.IsEmpty()) {
        Log(LogCategory::Flow, 1, "technical portal: no address in the setting TechnicalPortalAddress");
        return;
    }
    OBrowser browser;
    browser.set_client_authorization(true);
    browser.add_argument(PluginArgS());
    browser.add_argument(PluginArgValue(address));
    browser.perform();
}

}  // namespace

bool IsMainMode(int mode) {
    return mode == kTableMapMode || mode == kPlugInsMode || mode == kSalesMode || mode == kFilesMode ||
           mode == kCashierMode || mode == kMaintenanceMode || mode == kTechnicalPortalMode;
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
        case kTechnicalPortalMode:
            OpenTechnicalPortal();
            return;
        default:
            return;
    }
}

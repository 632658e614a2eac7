#include "app/plugin_connections.h"

#include "closing/saft/saft_export_dialog.h"
#include "drivers/sensors/areas_monitoring_screen.h"
#include "foundation/lifecycle/program_options.h"
#include "integrations/plugins/browser_requests.h"
#include "integrations/plugins/plugin_commands.h"
#include "integrations/plugins/plugin_runner.h"
#include "ui/dialogs/backup/rebuild_archives_dialog.h"
#include "ui/input/input_link.h"

void ConnectPlugIns() {
    RegisterBrowserRequests();
    AddInternalPlugIn(String("RebuildDocumentArchives"), &RebuildArchivesDialog);
    AddInternalPlugIn(String("Saft"), &SaftExportDialog);
    AddSensorsPlugIn();
    AddPlugInQuickActions();
    Link().idle_calls_suspended = [] { return StartupPhase != 0 || PlugInCallInProgress(); };
}

/*
 * Shows a window of buttons in labelled groups and opens the screen that belongs to the pressed
 * one. Control runs in a loop: Run waits in Window::DoEvents, gets a button's code back and hands
 * it to Open, which calls the screen's function and returns to the loop when that function does.
 * The link between a button and its screen is its FilesCode value alone. Leaving goes through the
 * shared PendingToolbarCommand, which this code reads but does not clear, so the caller still
 * finds the command that ended the menu.
 */
#include "app/backoffice/files_menu.h"

#include "cashday/employees/request_codes.h"
#include "closing/radio/receiver_monitor.h"
#include "closing/saft/saft_export_dialog.h"
#include "closing/screens/cashiers_setup_dialog.h"
#include "closing/screens/euro_configuration_dialog.h"
#include "closing/screens/list_report_dialogs.h"
#include "data/exchange/backup.h"
#include "devices/configuration/antenna_configuration_dialog.h"
#include "devices/configuration/device_configuration_window.h"
#include "documents/layouts/doc_layout_dialog.h"
#include "documents/templates/template_editor_dialog.h"
#include "foundation/translation/translate.h"
#include "sales/menus/promotions_editor.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/label.h"
#include "ui/dialogs/backup/rebuild_archives_dialog.h"
#include "ui/dialogs/tax_rates_dialog.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// The value a button is built with is the value DoEvents returns for it and the value Open
// switches on. A new entry therefore needs three things: a code that is unique here, a button that
// carries it and a case in Open. Without the case the button can be pressed but does nothing.
enum FilesCode : int {
    kLayouts = 1,
    kTemplates = 2,
    kPromotions = 3,
    kExclusiveProducts = 4,
    kRequestCodes = 5,
    kTaxRates = 6,
    kDevices = 7,
    kCashiers = 8,
    kEuro = 9,
    kBackup = 10,
    kRestore = 11,
    kRebuildArchives = 12,
    kSaftExport = 13,
    kListReports = 14,
    kAntenna = 15,
    kReceiver = 16,
};

// Holds the window and its components for one showing of the menu. Nothing the user does in the
// opened screens is kept here, so a new object starts afresh each time.
class FilesMenuWindow {
  public:
    // Each group is laid out from its top row y: label at y, frame at y + 2, buttons at y + 3.
    // Buttons 12 wide follow each other in steps of 13, so in the Sales group they start at 2, 15,
    // 28 and 41; the last ends at 53, just inside the frame, which spans 1 to 54. A moved group
    // must move all three parts together.
    FilesMenuWindow()
        : window_(5, 5, 55, 48, Translate("Files")),
          documents_label_(&window_, 2, 0, Translate("Documents"), 2, -1, 0, 0),
          documents_frame_(&window_, 1, 2, 27, 9, 1, 1),
          layouts_(&window_, 2, 3, 12, 7, Translate("Document\\Layouts"), kLayouts, 0xFF, 0),
          templates_(&window_, 15, 3, 12, 7, Translate("Templates"), kTemplates, 0xFF, 0),
          reports_label_(&window_, 30, 0, Translate("Reports"), 2, -1, 0, 0),
          reports_frame_(&window_, 29, 2, 25, 9, 1, 1),
          list_reports_(&window_, 30, 3, 11, 7, Translate("List\\Reports"), kListReports, 0xFF, 0),
          receiver_(&window_, 42, 3, 11, 7, Translate("Receiver"), kReceiver, 0xFF, 0),
          sales_label_(&window_, 2, 12, Translate("Sales"), 2, -1, 0, 0),
          sales_frame_(&window_, 1, 14, 53, 9, 1, 1),
          promotions_(&window_, 2, 15, 12, 7, Translate("Promotions"), kPromotions, 0xFF, 0),
          exclusives_(&window_, 15, 15, 12, 7, Translate("Exclusive\\Products"), kExclusiveProducts, 0xFF, 0),
          request_codes_(&window_, 28, 15, 12, 7, Translate("Request\\Codes"), kRequestCodes, 0xFF, 0),
          antenna_(&window_, 41, 15, 12, 7, Translate("Radio\\Terminals"), kAntenna, 0xFF, 0),
          configuration_label_(&window_, 2, 24, Translate("Configuration"), 2, -1, 0, 0),
          configuration_frame_(&window_, 1, 26, 53, 9, 1, 1),
          tax_rates_(&window_, 2, 27, 12, 7, Translate("Tax Rates"), kTaxRates, 0xFF, 0),
          devices_(&window_, 15, 27, 12, 7, Translate("Devices"), kDevices, 0xFF, 0),
          cashiers_(&window_, 28, 27, 12, 7, Translate("Cashiers"), kCashiers, 0xFF, 0),
          euro_(&window_, 41, 27, 12, 7, Translate("Euro"), kEuro, 0xFF, 0),
          data_label_(&window_, 2, 36, Translate("Data"), 2, -1, 0, 0),
          data_frame_(&window_, 1, 38, 53, 9, 1, 1),
          backup_(&window_, 2, 39, 12, 7, Translate("Backup"), kBackup, 0xFF, 0),
          restore_(&window_, 15, 39, 12, 7, Translate("Restore"), kRestore, 0xFF, 0),
          archives_(&window_, 28, 39, 12, 7, Translate("Document\\Archives"), kRebuildArchives, 0xFF, 0),
          saft_(&window_, 41, 39, 12, 7, Translate("SAF-T"), kSaftExport, 0xFF, 0) {}

    // Both conditions are needed to leave. A button's code is served first even when a toolbar
    // command is already waiting, and kNoDialogCode without a waiting command just starts another
    // round.
    void Run() {
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) break;
            Open(code);
        }
        window_.hide();
    }

  private:
    // Static because the choice depends on the code alone. The menu window is not hidden before
    // the call, and the loop in Run stands still until the opened screen returns.
    static void Open(int code) {
        switch (code) {
            case kLayouts:
                EditDocumentConfiguration();
                return;
            case kTemplates:
                EditTemplatesDialog();
                return;
            case kPromotions:
                EditPromotions();
                return;
            case kExclusiveProducts:
                EditExclusiveProducts();
                return;
            case kRequestCodes:
                EditRequestCodes();
                return;
            // The result is dropped because the menu has nothing to update after the rates were
            // edited.
            case kTaxRates:
                (void)EditTaxRates(TaxRatesUse::Edit);
                return;
            case kDevices:
                EditDevices();
                return;
            case kCashiers:
                CashiersSetupDialog();
                return;
            case kEuro:
                EuroConfigurationDialog();
                return;
            // The result of the backup is dropped here; the menu itself reports neither success
            // nor failure.
            case kBackup:
                (void)BackupDatabase();
                return;
            case kRestore:
                RequestRestore();
                return;
            case kRebuildArchives:
                RebuildArchivesDialog();
                return;
            case kSaftExport:
                SaftExportDialog();
                return;
            case kListReports:
                ShowMasterFileListReports();
                return;
            case kAntenna:
                AntennaConfigurationDialog();
                return;
            case kReceiver:
                ReceiverMonitor();
                return;
            // Reached by codes without a screen, such as the kNoDialogCode that Run passes on when
            // no command is waiting.
            default:
                return;
        }
    }

    // Must stay the first member: the components below take its address in their constructors, and
    // members are built in the order of declaration, whatever the order of the initialiser list.
    // It is also destroyed last, after the components that point to it.
    Window window_;
    Label documents_label_;
    Bevel documents_frame_;
    Button layouts_;
    Button templates_;
    Label reports_label_;
    Bevel reports_frame_;
    Button list_reports_;
    Button receiver_;
    Label sales_label_;
    Bevel sales_frame_;
    Button promotions_;
    Button exclusives_;
    Button request_codes_;
    Button antenna_;
    Label configuration_label_;
    Bevel configuration_frame_;
    Button tax_rates_;
    Button devices_;
    Button cashiers_;
    Button euro_;
    Label data_label_;
    Bevel data_frame_;
    Button backup_;
    Button restore_;
    Button archives_;
    Button saft_;
};

}  // namespace

// The temporary lives until Run has returned, so the window exists for exactly one showing. The
// employee is not passed on to the screens.
void FilesMenu(int /*employee*/) { FilesMenuWindow().Run(); }

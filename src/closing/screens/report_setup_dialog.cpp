#include "closing/screens/report_setup_dialog.h"

#include "closing/screens/cashier_setup_values.h"
#include "foundation/translation/translate.h"
#include "ui/components/check_box.h"
#include "ui/components/list_box.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

enum ReportSetupCode : int {
    kOptionBox = 1,
    kSessionTotalList = 2,
};

class ReportSetupWindow {
  public:
    ReportSetupWindow()
        : window_(27, 15, 34, 23, Translate("Report Setup")),
          closing_employee_(&window_, 1, 1, 32, Translate("Comissions go to the closing employee"),
                            kOptionBox, 0),
          without_vat_(&window_, 1, 4, 32, Translate("Comissions are calculated without VAT"), kOptionBox, 0),
          open_tables_(&window_, 1, 7, 32, Translate("Include open tables in reports"), kOptionBox, 0),
          cancellation_(&window_, 1, 10, 32, Translate("Cancelation goes to the requesting employee"),
                        kOptionBox, 0),
          session_total_(&window_, 1, 14, 32, 6, Translate("Calc session total using"), kSessionTotalList) {}

    void Run(Table& params) {
        Show(ReadReportSetup(params));
        // The page has no buttons: it is left by escape or the toolbar, and an escape ends only the
        // page, not the setup beneath it.
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) break;
        }
        if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
        window_.hide();
        StoreReportSetup(params, Shown());
    }

  private:
    void Show(const ReportSetupValues& values) {
        closing_employee_.SetState(values.commissions_to_closing_employee ? 1 : 0);
        without_vat_.SetState(values.commissions_without_vat ? 1 : 0);
        open_tables_.SetState(values.include_open_tables ? 1 : 0);
        cancellation_.SetState(values.cancellation_to_requesting_employee ? 1 : 0);
        session_total_.AddItem(Translate("Closing Employee"),
                               static_cast<int>(SessionTotalBy::ClosingEmployee), 0);
        session_total_.AddItem(Translate("Opening Employee"),
                               static_cast<int>(SessionTotalBy::OpeningEmployee), 0);
        session_total_.AddItem(Translate("Requesting Employee"),
                               static_cast<int>(SessionTotalBy::RequestingEmployee), 0);
        (void)session_total_.SetSelected(static_cast<int>(values.session_total_by));
    }

    ReportSetupValues Shown() const {
        ReportSetupValues values;
        values.commissions_to_closing_employee = closing_employee_.GetState() != 0;
        values.commissions_without_vat = without_vat_.GetState() != 0;
        values.include_open_tables = open_tables_.GetState() != 0;
        values.cancellation_to_requesting_employee = cancellation_.GetState() != 0;
        values.session_total_by = static_cast<SessionTotalBy>(session_total_.SelectedCode());
        return values;
    }

    Window window_;
    CheckBox closing_employee_;
    CheckBox without_vat_;
    CheckBox open_tables_;
    CheckBox cancellation_;
    ListBox session_total_;
};

}  // namespace

void ReportSetupDialog(Table& params) { ReportSetupWindow().Run(params); }

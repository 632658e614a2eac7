/*
 * Edits the cashiers one at a time, and the site's cash settings beside them, on working copies of
 * the cashier and parameter tables. The selected cashier is loaded into the controls, and after
 * each event the controls are written back to the cashier copy under the code they were loaded
 * for. The cash settings are loaded once and written back only on OK. The two table edits are
 * opened together and end together, by a commit or a rollback, so code in between has to read and
 * write through Working().
 */
#include "closing/screens/cashiers_setup_dialog.h"

#include <array>

#include "closing/screens/automatic_setup.h"
#include "closing/screens/cashier_setup_values.h"
#include "closing/screens/report_setup_dialog.h"
#include "data/catalogue/cash_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "devices/configuration/device_tree.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/help/help_viewer.h"
#include "ui/input/key_ring.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// The codes that Run gets from Window::DoEvents. Text fields and check boxes share kField, on
// which Act does nothing: StoreShownCashier collects the cashier's fields after each event, and
// General the cash settings on OK.
enum CashiersSetupCode : int {
    kOk = 1,
    kCancel = 2,
    kHelp = 4,
    kReportsAutomatic = 6,
    kReportSetup = 7,
    kOpenAutomatic = 8,
    kCodeList = 10,
    kPrinterList = 11,
    kDrawerList = 12,
    kField = 13,
};

constexpr int kHelpPage = 5052;
constexpr int kMaxCashier = 99;
// Equal to the 19 characters that the cashier record keeps of a name.
constexpr int kNameLength = 19;
constexpr int kFactorLength = 20;
constexpr int kAmountLength = 10;
constexpr uint32_t kDrawerClass = 0x07010000;
// The fields of a row stand edge to edge: with a left of 5 and a width of 6 they start at 5, 11,
// 17 and so on, the eighth at 47.
constexpr int kAmountLeft = 5;
constexpr int kAmountWidth = 6;

// A device list that shows a stored number: when the number is not among the configured devices,
// the stored one stands until a device is picked from the list.
class DeviceChoice {
  public:
    explicit DeviceChoice(ListBox& list) : list_(list) {}

    // With devices 1 and 2 in the list and 7 stored, the list shows its first entry but Value
    // still returns 7, so writing the cashier back leaves its device number unchanged.
    void Show(int stored) {
        stored_ = stored;
        listed_ = list_.SetSelected(stored) == 0;
        if (!listed_) list_.SelectFirst();
    }
    // An empty list has no code to give, so there the stored number stands even after a list
    // event.
    void Picked() { listed_ = list_.Count() > 0; }
    int Value() const { return listed_ ? list_.SelectedCode() : stored_; }

  private:
    ListBox& list_;
    int stored_ = 0;
    bool listed_ = false;
};

// One row of quick-change amounts.
class AmountRow {
  public:
    using Amounts = std::array<double, kQuickChangeValues>;

    AmountRow(Window* window, int top) {
        for (int n = 0; n < kQuickChangeValues; ++n)
            fields_[n].Init(window, kAmountLeft + n * kAmountWidth, top, kAmountWidth, "0",
                            static_cast<int>(EditType::Money), true, kField, "", 0, kAmountLength, false, 0);
    }
    void Show(const Amounts& amounts) {
        for (int n = 0; n < kQuickChangeValues; ++n) fields_[n].SetDouble(amounts[n]);
    }
    Amounts Values() const {
        Amounts amounts{};
        for (int n = 0; n < kQuickChangeValues; ++n) amounts[n] = fields_[n].GetDouble();
        return amounts;
    }

  private:
    std::array<Edit, kQuickChangeValues> fields_;
};

class CashiersSetupWindow {
  public:
    // Members are built in the order of their declaration below, whatever the order here, so
    // window_ must stay declared ahead of the controls that are given its address.
    CashiersSetupWindow(Table& cashiers, Table& params)
        : cashiers_(cashiers),
          params_(params),
          window_(6, 0, 53, 56, Translate("Cashiers")),
          code_(&window_, 1, 1, 8, 37, Translate("Code"), kCodeList),
          name_(&window_, 11, 1, 22, "", static_cast<int>(EditType::Text), true, kField, Translate("Name"), 0,
                kNameLength, false, 0),
          printers_label_(&window_, 11, 8, Translate("Printers"), 2, -1, 0, 0),
          printers_frame_(&window_, 10, 10, 42, 8, 1, 1),
          documents_(&window_, 11, 11, 20, 6, Translate("Documents"), kPrinterList),
          drawer_(&window_, 31, 11, 20, 6, Translate("Drawer"), kDrawerList),
          automatic_drawer_(&window_, 11, 19, 40, Translate("Automatic Drawer"), kField, 0),
          single_user_(&window_, 11, 22, 40, Translate("Allow a single user per shift"), kField, 0),
          keep_requesting_employee_(&window_, 11, 25, 41,
                                    Translate("Table transfer keeps requesting employee"), kField, 0),
          no_deletions_(&window_, 11, 28, 41, Translate("Don't allow deletions after session end"), kField,
                        0),
          euro_factor_(&window_, 11, 31, 16, "", static_cast<int>(EditType::Text), true, kField,
                       Translate("EURO conversion factor"), 0, kFactorLength, false, 0),
          quick_change_label_(&window_, 1, 38, Translate("Values for quick change"), 2, -1, 0, 0),
          quick_change_(&window_, 40),
          euro_label_(&window_, 1, 45, Translate("Euro"), 2, -1, 0, 0),
          euro_quick_change_(&window_, 44),
          report_setup_(&window_, 1, 49, 8, 6, Translate("Reports\adoc"), kReportSetup, 0xFF, 0),
          open_automatic_(&window_, 9, 49, 8, 6, Translate("Open\\Automatic"), kOpenAutomatic, 0xFF, 0),
          reports_automatic_(&window_, 17, 49, 8, 6, Translate("Reports\\Automatic"), kReportsAutomatic, 0xFF,
                             0),
          help_(&window_, 26, 49, 8, 6, Translate("Help"), kHelp, kHelpButtonColour, kKeyF1),
          cancel_(&window_, 35, 49, 8, 6, Translate("Cancel"), kCancel, kCancelButtonColour, kKeyEsc),
          ok_(&window_, 44, 49, 8, 6, Translate("OK"), kOk, kOkButtonColour, 0) {}

    void Run() {
        cashiers_.BeginEdit();
        params_.BeginEdit();
        // The lists come first: ShowCashier needs a selected code, and it looks up the stored
        // printer and drawer among the listed devices.
        FillLists();
        ShowCashier();
        // From here until OK the cash settings live only in the controls; the parameter copy is
        // not updated event by event as the cashier copy is.
        ShowGeneral(ReadCashierSetup(params_.Working()));
        for (;;) {
            int code = Window::DoEvents(&window_, 0, 0, 0);
            // Must run before the code is acted on. When the user moves from cashier 3 to 5, the
            // code list already stands on 5 while the fields and shown_ still belong to 3, so this
            // writes them to 3 and Act then loads 5. The other way round, the last edits to 3
            // would be overwritten on screen before being stored.
            StoreShownCashier();
            // A toolbar command waiting while the dialog returned no code of its own ends the
            // dialog as Cancel does. Without such a command the loop simply goes on.
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) code = kCancel;
            if (code == kOk) {
                // Has to come before the commit of params_, which would otherwise go out without
                // the cash settings.
                StoreCashierSetup(params_.Working(), General());
                cashiers_.Commit();
                params_.Commit();
                break;
            }
            if (code == kCancel) {
                cashiers_.Rollback();
                params_.Rollback();
                break;
            }
            Act(code);
        }
        window_.hide();
    }

  private:
    void Act(int code) {
        switch (code) {
            case kHelp:
                ShowHelpPage(kHelpPage);
                break;
            case kReportSetup:
                // The report page works on the same parameter copy, so what it stores there is
                // committed or rolled back with this dialog.
                ReportSetupDialog(params_.Working());
                break;
            case kOpenAutomatic:
                AutomaticOpeningSetup();
                break;
            case kReportsAutomatic:
                AutomaticReportsSetup();
                break;
            case kCodeList:
                // Picking the shown cashier again must not reload it: a new cashier without a name
                // has not been stored, and reading it back would blank the fields already filled
                // in.
                if (code_.SelectedCode() != shown_) ShowCashier();
                break;
            case kPrinterList:
                printer_.Picked();
                break;
            case kDrawerList:
                drawer_choice_.Picked();
                break;
            default:
                break;
        }
    }

    void FillLists() {
        for (int n = 1; n <= kMaxCashier; ++n) code_.AddItem(String::Format("%d", n).CStr(), n, 0);
        code_.SelectFirst();
        AddPrintersToList(documents_, false, false);
        AddDevicesToList(kDrawerClass, drawer_);
    }

    void ShowCashier() {
        shown_ = code_.SelectedCode();
        const CashierFields fields = ReadCashierFields(cashiers_.Working(), shown_);
        name_.SetText(fields.name.CStr());
        printer_.Show(fields.printer);
        drawer_choice_.Show(fields.drawer);
        automatic_drawer_.SetState(fields.automatic_drawer ? 1 : 0);
        single_user_.SetState(fields.single_user ? 1 : 0);
    }

    // A cashier without a name is not stored.
    void StoreShownCashier() {
        // The name is trimmed only for this test and stored as typed. Clearing the name of an
        // existing cashier does not delete it: the record keeps what was last stored in the
        // working copy.
        if (shown_ < 1 || String(name_.GetText()).Trim().IsEmpty()) return;
        CashierFields fields;
        fields.name = name_.GetText();
        fields.printer = printer_.Value();
        fields.drawer = drawer_choice_.Value();
        fields.automatic_drawer = automatic_drawer_.GetState() != 0;
        fields.single_user = single_user_.GetState() != 0;
        StoreCashierFields(cashiers_.Working(), shown_, fields);
    }

    void ShowGeneral(const CashierSetupValues& values) {
        keep_requesting_employee_.SetState(values.keep_requesting_employee ? 1 : 0);
        no_deletions_.SetState(values.no_deletions_after_session_end ? 1 : 0);
        euro_factor_.SetText(values.euro_factor.CStr());
        quick_change_.Show(values.quick_change);
        euro_quick_change_.Show(values.euro_quick_change);
    }

    // Starts from default values and replaces each field from its control, so a setting added to
    // the struct must also be read here and shown in ShowGeneral, or OK would write its default.
    CashierSetupValues General() const {
        CashierSetupValues values;
        values.keep_requesting_employee = keep_requesting_employee_.GetState() != 0;
        values.no_deletions_after_session_end = no_deletions_.GetState() != 0;
        values.euro_factor = euro_factor_.GetText();
        values.quick_change = quick_change_.Values();
        values.euro_quick_change = euro_quick_change_.Values();
        return values;
    }

    Table& cashiers_;
    Table& params_;
    Window window_;
    ListBox code_;
    Edit name_;
    Label printers_label_;
    Bevel printers_frame_;
    ListBox documents_;
    ListBox drawer_;
    CheckBox automatic_drawer_;
    CheckBox single_user_;
    CheckBox keep_requesting_employee_;
    CheckBox no_deletions_;
    Edit euro_factor_;
    Label quick_change_label_;
    AmountRow quick_change_;
    Label euro_label_;
    AmountRow euro_quick_change_;
    Button report_setup_;
    Button open_automatic_;
    Button reports_automatic_;
    Button help_;
    Button cancel_;
    Button ok_;
    DeviceChoice printer_{documents_};
    DeviceChoice drawer_choice_{drawer_};
    // The cashier that the fields on screen belong to. It can differ from the selection in code_
    // until ShowCashier runs, and is 0 before the first load.
    int shown_ = 0;
};

}  // namespace

// Both tables are needed before the window is built, because its constructor takes them by
// reference and Run opens an edit on each.
void CashiersSetupDialog() {
    Table* cashiers = Table::Lookup(CashierDefRecord::kTableName);
    Table* params = ParamTable();
    if (!cashiers || !params) return;
    CashiersSetupWindow(*cashiers, *params).Run();
}

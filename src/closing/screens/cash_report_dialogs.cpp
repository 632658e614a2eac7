/*
 * Runs the dialogs that print cash reports for a chosen day. Each window fills its lists, restores
 * the options remembered from its last use and hands a print action to a shared wait loop, so
 * several reports can be printed before the dialog is left. On leaving, the options are stored
 * again as one integer of bit flags. A list's selected code carries the choice, in some lists as
 * the plain number and in others as the number times 16 plus a tag, so each print method must
 * decode it the way the list was filled.
 */
#include "closing/screens/cash_report_dialogs.h"

#include <utility>

#include "closing/reports/cashier_reports.h"
#include "closing/reports/session_reports.h"
#include "closing/screens/consult_day_list.h"
#include "data/access/access_checks.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/employee_records.h"
#include "data/memory/remembered_values.h"
#include "data/tables/table.h"
#include "devices/configuration/device_tree.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/help/help_viewer.h"
#include "ui/input/key_ring.h"
#include "ui/lists/query_lists.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// The shared loop acts on kHelp and kPrint alone. The other codes merely wake it, so that
// before_wait runs again after a change in a list or box.
enum DialogCode : int {
    kHelp = 1,
    kPrint = 2,
    kDateList = 3,
    kShiftList = 4,
    kSubjectList = 5,
    kPrinterList = 6,
    kOptionBox = 7,
    kLevelList = 8,
};

constexpr int kKeyF2 = kKeyF1 + 1;
constexpr int kMaxShift = 9;
constexpr int kMaxClockIns = 98;

// Access operations: every employee's sessions, and one's own.
constexpr int kAllSessionsRight = 514;
constexpr int kOwnSessionRight = 521;

// A function-local static is built on first use, so the source can be set at any point of
// start-up, even from a static initialiser elsewhere. It starts empty, which tests as false.
std::function<int()>& SystemPrinterSource() {
    static std::function<int()> source;
    return source;
}

// List codes carry a number times 16 plus a small tag, so that no number is taken for "none".
int NumberOf(const ListBox& list) { return list.SelectedCode() < 0 ? 0 : list.SelectedCode() / 16; }

int Bit(const CheckBox& box, int bit) { return box.GetState() != 0 ? bit : 0; }
bool Checked(const CheckBox& box) { return box.GetState() != 0; }

// The source is asked each time a list is filled, not when it is connected, so a change of system
// printer shows in the next dialog.
void FillPrinters(ListBox& list) {
    AddPrintersToList(list, true, false);
    if (SystemPrinterSource()) (void)list.SetSelected(SystemPrinterSource()());
}

// A negative tag gives plain shift numbers, any other tag the coded form: shift 3 becomes 3 with
// tag -1 and 3 x 16 + 14 = 62 with tag 14. The caller must read the selection to match, since
// NumberOf would turn a plain 3 into 0.
void FillShifts(ListBox& list, int tag) {
    for (int shift = 1; shift <= kMaxShift; ++shift)
        list.AddItem(String::Format(Translate("Shift %d"), shift).CStr(), tag < 0 ? shift : shift * 16 + tag,
                     0);
    list.SelectFirst();
}

// The family levels of the session report's totals, as list codes of level x 16.
void FillLevels(ListBox& list) {
    // NumberOf turns these four codes into 0, 1, 2 and 3, the values passed on as family_level.
    list.AddItem(Translate("Nothing"), 0, 0);
    list.AddItem(Translate("Families"), 16, 0);
    list.AddItem(Translate("Fam., Sub-Families"), 32, 0);
    list.AddItem(Translate("All"), 48, 0);
    list.SelectFirst();
}

// The wait of every report dialog: help and print until the dialog is left; an escape ends only
// the dialog, not the menu beneath it.
template <typename Before, typename Print>
void RunReportLoop(Window& window, int help_page, Before before_wait, Print print) {
    // before_wait runs ahead of every wait, so the components follow the last selection. Printing
    // returns to the loop and leaves the user's choices as they stand.
    for (;;) {
        before_wait();
        const int code = Window::DoEvents(&window, 1, 0, 0);
        // kNoDialogCode alone does not end the dialog: a toolbar command must be pending as well,
        // otherwise the loop waits on.
        if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) break;
        if (code == kHelp) ShowHelpPage(help_page);
        if (code == kPrint) print();
    }
    // Only an escape is used up here; another command stays pending for the code that called the
    // dialog.
    if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
    window.hide();
}

// The cashier list holds plain cashier codes while the shift list holds tagged ones, which is why
// Print decodes only the shift.
class CashierReportWindow {
  public:
    CashierReportWindow()
        : window_(8, 3, 41, 29, Translate("Cashier Report")),
          date_(&window_, 1, 1, 15, 6, Translate("Date"), kDateList),
          shift_(&window_, 1, 8, 15, 6, Translate("Shift"), kShiftList),
          cashier_(&window_, 1, 15, 15, 6, Translate("Cashier"), kSubjectList),
          printer_(&window_, 1, 22, 15, 6, Translate("Printer"), kPrinterList),
          partial_totals_(&window_, 19, 2, 20, Translate("Differentiates Partial Totals"), kOptionBox, 0),
          documents_(&window_, 19, 7, 20, Translate("Differentiates Documents"), kOptionBox, 0),
          hide_details_(&window_, 19, 12, 20, Translate("Hide details"), kOptionBox, 0),
          convert_(&window_, 19, 17, 20, Translate("Conversion Factor"), kOptionBox, 0),
          help_(&window_, 30, 22, 10, 6, Translate("Help"), kHelp, kHelpButtonColour, kKeyF1),
          print_(&window_, 17, 22, 12, 6, Translate("Print"), kPrint, kOkButtonColour, kKeyF2) {}

    void Run() {
        FillConsultDayList(date_, false);
        // With no day to choose there is nothing to print, and returning here leaves the
        // remembered options untouched.
        if (date_.Count() == 0) return;
        FillShifts(shift_, 14);
        FillCashiers();
        FillPrinters(printer_);
        // Bit 0x1 is partial totals, 0x2 documents, 0x4 conversion and 0x8 hidden details, so
        // partial totals with hidden details is kept as 0x1 | 0x8 = 9. Reading and writing must
        // agree on the bits, or remembered options would come back as different ones.
        const int options = RecallInt(kOptionsKey);
        partial_totals_.SetState((options & 0x1) != 0);
        documents_.SetState((options & 0x2) != 0);
        convert_.SetState((options & 0x4) != 0);
        hide_details_.SetState((options & 0x8) != 0);
        RunReportLoop(
            window_, 5009, [] {}, [this] { Print(); });
        // Reached however the dialog is left, whether or not anything was printed.
        RememberInt(
            false,
            Bit(partial_totals_, 0x1) | Bit(documents_, 0x2) | Bit(convert_, 0x4) | Bit(hide_details_, 0x8),
            kOptionsKey);
    }

  private:
    static constexpr const char* kOptionsKey = "ApuraCaixaDef";

    void FillCashiers() {
        if (const Table* cashiers = Table::Lookup(CashierDefRecord::kTableName)) {
            for (int i = 0; i < cashiers->Count(); ++i)
                if (const auto cashier = cashiers->GetAt<CashierDefRecord>(i))
                    cashier_.AddItem(cashier->dscr, cashier->codigo, 0);
        }
        cashier_.SelectFirst();
    }

    void Print() {
        // A negative code means that nothing is selected. The shift is not tested: without a
        // selection NumberOf passes it on as 0.
        if (date_.SelectedCode() < 0 || cashier_.SelectedCode() < 0) return;
        CashierReportOptions options;
        options.partial_totals = Checked(partial_totals_);
        options.documents = Checked(documents_);
        options.convert = Checked(convert_);
        options.hide_details = Checked(hide_details_);
        PrintCashierReport(date_.SelectedCode(), NumberOf(shift_), cashier_.SelectedCode(), options,
                           printer_.SelectedCode());
    }

    Window window_;
    ListBox date_;
    ListBox shift_;
    ListBox cashier_;
    ListBox printer_;
    CheckBox partial_totals_;
    CheckBox documents_;
    CheckBox hide_details_;
    CheckBox convert_;
    Button help_;
    Button print_;
};

// Follows the same course as CashierReportWindow but needs its own key, because the bits differ:
// conversion is 0x2 here and 0x4 there.
class ShiftReportWindow {
  public:
    ShiftReportWindow()
        : window_(8, 3, 41, 22, Translate("Shift Report")),
          date_(&window_, 1, 1, 15, 6, Translate("Date"), kDateList),
          shift_(&window_, 1, 8, 15, 6, Translate("Shift"), kShiftList),
          printer_(&window_, 1, 15, 15, 6, Translate("Printer"), kPrinterList),
          movements_(&window_, 19, 3, 20, Translate("Distinguishes movements"), kOptionBox, 0),
          convert_(&window_, 19, 8, 20, Translate("Conversion Factor"), kOptionBox, 0),
          help_(&window_, 30, 15, 10, 6, Translate("Help"), kHelp, kHelpButtonColour, kKeyF1),
          print_(&window_, 17, 15, 12, 6, Translate("Print"), kPrint, kOkButtonColour, kKeyF2) {}

    void Run() {
        FillConsultDayList(date_, false);
        if (date_.Count() == 0) return;
        // The tag -1 keeps plain shift numbers, which Print passes on undivided.
        FillShifts(shift_, -1);
        FillPrinters(printer_);
        const int options = RecallInt(kOptionsKey);
        movements_.SetState((options & 0x1) != 0);
        convert_.SetState((options & 0x2) != 0);
        RunReportLoop(
            window_, 5010, [] {}, [this] { Print(); });
        RememberInt(false, Bit(movements_, 0x1) | Bit(convert_, 0x2), kOptionsKey);
    }

  private:
    static constexpr const char* kOptionsKey = "ApuraTurnoDef";

    void Print() {
        // Shifts start at 1, so the second test refuses both a missing selection and a code of 0.
        if (date_.SelectedCode() < 0 || shift_.SelectedCode() < 1) return;
        ShiftReportOptions options;
        options.distinguish_movements = Checked(movements_);
        options.convert = Checked(convert_);
        PrintShiftReport(date_.SelectedCode(), shift_.SelectedCode(), options, printer_.SelectedCode());
    }

    Window window_;
    ListBox date_;
    ListBox shift_;
    ListBox printer_;
    CheckBox movements_;
    CheckBox convert_;
    Button help_;
    Button print_;
};

// Prints either one employee's session or all sessions of the day. Code 0 in the employee list
// stands for "All", so here only a negative code means that nothing is selected.
class SessionReportWindow {
  public:
    explicit SessionReportWindow(int requester)
        : requester_(requester),
          window_(8, 3, 43, 29, Translate("Session Report")),
          date_(&window_, 1, 1, 15, 6, Translate("Date"), kDateList),
          clock_in_(&window_, 1, 8, 15, 6, Translate("Shift"), kShiftList),
          employee_(&window_, 1, 15, 15, 6, Translate("Employee"), kSubjectList),
          printer_(&window_, 1, 22, 15, 6, Translate("Printer"), kPrinterList),
          frame_(&window_, 17, 1, 25, 20, 1, 1),
          cancellations_(&window_, 18, 2, 11, Translate("Cancelations"), kOptionBox, 0),
          offers_(&window_, 18, 6, 11, Translate("Offers"), kOptionBox, 0),
          consumption_(&window_, 30, 2, 11, Translate("Consumption"), kOptionBox, 0),
          commissions_(&window_, 30, 6, 11, Translate("Comissions"), kOptionBox, 0),
          convert_(&window_, 18, 10, 23, Translate("Conversion Factor"), kOptionBox, 0),
          level_(&window_, 18, 14, 23, 6, Translate("Descriminate results"), kLevelList),
          help_(&window_, 30, 22, 12, 6, Translate("Help"), kHelp, kHelpButtonColour, kKeyF1),
          print_(&window_, 17, 22, 12, 6, Translate("Print"), kPrint, kOkButtonColour, kKeyF2) {
        commissions_.Hide();
    }

    void Run() {
        FillConsultDayList(date_, false);
        if (date_.Count() == 0) return;
        FillEmployees();
        // The list is empty when the employee table is missing, or when a requester limited to his
        // own sessions has no record in it.
        if (employee_.Count() == 0) return;
        for (int number = 1; number <= kMaxClockIns; ++number)
            clock_in_.AddItem(String::Format("%d", number).CStr(), number * 16 + 15, 0);
        clock_in_.SelectFirst();
        FillPrinters(printer_);
        FillLevels(level_);
        // The low byte holds the flags and the bits from 8 upwards the level's list code. Offers,
        // conversion and level "All" give 0x2 | 0x10 | (48 << 8) = 0x3012, and 0x3012 >> 8 gives
        // 48 back.
        const int options = RecallInt(kOptionsKey);
        cancellations_.SetState((options & 0x1) != 0);
        offers_.SetState((options & 0x2) != 0);
        consumption_.SetState((options & 0x4) != 0);
        convert_.SetState((options & 0x10) != 0);
        (void)level_.SetSelected(options >> 8);
        (void)employee_.SetSelected(RecallInt(kEmployeeKey));
        // The number of the clock-in matters only for a single employee, so its list is disabled
        // while "All" or nothing is selected.
        RunReportLoop(
            window_, 5011, [this] { clock_in_.SetEnableState(employee_.SelectedCode() > 0); },
            [this] { Print(); });
        RememberInt(false,
                    Bit(cancellations_, 0x1) | Bit(offers_, 0x2) | Bit(consumption_, 0x4) |
                        Bit(commissions_, 0x8) | Bit(convert_, 0x10) |
                        (level_.SelectedCode() < 0 ? 0 : level_.SelectedCode() << 8),
                    kOptionsKey);
        // Kept under its own key, apart from the option bits; a remembered 0 selects "All" the
        // next time.
        RememberInt(false, employee_.SelectedCode(), kEmployeeKey);
    }

  private:
    static constexpr const char* kOptionsKey = "ApuraSessaoDef";
    static constexpr const char* kEmployeeKey = "ApuraSesDefLE";

    void FillEmployees() {
        FillSessionReportEmployees(employee_, requester_);
        employee_.SelectFirst();
    }

    void Print() {
        const int employee = employee_.SelectedCode();
        if (date_.SelectedCode() < 0 || employee < 0) return;
        if (Checked(commissions_) &&
            !Confirm(Translate("Are you sure you want to descriminate comissions?"), ""))
            return;
        const DayNumber day = date_.SelectedCode();
        // List code 32 becomes level 2. No selection becomes 0, the same as "Nothing".
        const int family_level = NumberOf(level_);
        // A code above 0 prints that employee's session with the chosen clock-in number. Code 0
        // falls through to the report of the whole day, which takes the requester in place of an
        // employee and a number.
        if (employee > 0) {
            SessionReportOptions options;
            options.cancel_details = Checked(cancellations_);
            options.offer_details = Checked(offers_);
            options.consumption_details = Checked(consumption_);
            options.convert = Checked(convert_);
            options.family_level = family_level;
            options.printer = printer_.SelectedCode();
            (void)PrintSessionReport(day, employee, NumberOf(clock_in_), options);
            return;
        }
        DaySessionsOptions options;
        options.cancel_details = Checked(cancellations_);
        options.offer_details = Checked(offers_);
        options.consumption_details = Checked(consumption_);
        options.convert = Checked(convert_);
        options.family_level = family_level;
        options.printer = printer_.SelectedCode();
        options.requester = requester_;
        PrintDaySessionsReport(day, options);
    }

    int requester_;
    // Declared ahead of the components, whose constructors take its address; members are built in
    // this order and destroyed in reverse.
    Window window_;
    ListBox date_;
    ListBox clock_in_;
    ListBox employee_;
    ListBox printer_;
    Bevel frame_;
    CheckBox cancellations_;
    CheckBox offers_;
    CheckBox consumption_;
    CheckBox commissions_;
    CheckBox convert_;
    ListBox level_;
    Button help_;
    Button print_;
};

}  // namespace

void FillSessionReportEmployees(ListBox& list, int requester) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    if (!employees) return;
    if (requester == 0 || EmployeeMayDo(requester, kAllSessionsRight)) {
        FillListByName(list, *employees, "internal_name", false);
        // The requester is taken out after the list has been filled by name; "All" stays available
        // to him.
        if (requester != 0 && !EmployeeMayDo(requester, kOwnSessionRight)) list.Remove(requester);
        // Code 0 is what SessionReportWindow::Print reads as the whole day, and it also keeps the
        // clock-in list disabled.
        list.AddItem(Translate("All"), 0, 0);
    } else if (const auto employee = employees->GetByCode<EmployeeRecord>(requester)) {
        list.AddItem(employee->internal_name, requester, 0);
    }
}

void FillReportPrinters(ListBox& list) { FillPrinters(list); }

// Gives callers outside this namespace the same loop as the windows above. Both functions are
// called without a test, so neither may be empty: calling an empty std::function throws
// std::bad_function_call. A dialog with nothing to do before the wait passes a lambda with an
// empty body.
void RunReportDialog(Window& window, int help_page, const std::function<void()>& before_wait,
                     const std::function<void()>& print) {
    RunReportLoop(window, help_page, before_wait, print);
}

void CashierReportDialog() { CashierReportWindow().Run(); }
void ShiftReportDialog() { ShiftReportWindow().Run(); }
void SessionReportDialog(int requester) { SessionReportWindow(requester).Run(); }

// Replaces any earlier source; an empty function turns the preselection off again.
void SetCashReportSystemPrinter(std::function<int()> source) { SystemPrinterSource() = std::move(source); }

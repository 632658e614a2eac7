/*
 * Clocks an employee out with a chosen commission option, either through a window or unattended.
 * Both ways fill the same list boxes and end in ClockOutSelected, which reads the choice back from
 * them; unattended, the event loop and the confirmation are left out. The menu employee's rights
 * decide whether the list offers those clocked in or just that employee. The outcome of ClockOut
 * becomes a message and the true or false given to the caller.
 */
#include "closing/screens/clock_out_dialog.h"

#include "cashday/common/cashday_links.h"
#include "cashday/sessions/clock_in.h"
#include "closing/screens/close_problems.h"
#include "data/access/access_checks.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/memory/remembered_values.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/help/help_viewer.h"
#include "ui/window/window.h"

namespace {

enum DialogCode : int {
    kOk = 1,
    kCancel = 2,
    kHelp = 3,
    kEmployeeList = 14,
    kCommissionList = 15,
};
constexpr int kClockOutAnybody = 511;
constexpr int kClockOutHelp = 5046;

// Commission options carry code * 16 + 15.
constexpr int CommissionItemCode(int code) { return code * 16 + 15; }

// Empty when the employee table is not open as well as when the lookup finds no record, so callers
// handle both alike.
std::optional<EmployeeRecord> FindEmployee(int employee) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(employee) : std::nullopt;
}

// The typed parameters of list "CMFX": (code, description) pairs.
std::vector<std::pair<int, String>> CommissionOptions() {
    std::vector<std::pair<int, String>> options;
    const Table* params = Table::Lookup(TypedParamRecord::kTableName);
    if (!params) return options;
    for (int i = 0; i < params->Count(); ++i) {
        const auto record = params->GetAt<TypedParamRecord>(i);
        // The string_view makes this a comparison of the characters; comparing the bare char
        // pointers would not look at the text.
        if (!record || record->deleted || std::string_view(record->param_type) != "CMFX") continue;
        options.emplace_back(TextAsNumber(record->code), String(record->description));
    }
    return options;
}

class ClockOutWindow {
  public:
    // options_ must stay declared before window_: the window's height depends on it, 24 without
    // commission options and 31 with them, and members are built in declaration order.
    ClockOutWindow(int menu_employee, bool unattended, ClockOutMode mode)
        : menu_employee_(menu_employee),
          unattended_(unattended),
          mode_(mode),
          options_(CommissionOptions()),
          window_(10, 8, 29, options_.empty() ? 24 : 31, Translate("Clock-Out")),
          employees_(&window_, 1, 1, 27, 16, Translate("Employee"), kEmployeeList),
          ok_(&window_, 1, 18, 8, 5, Translate("OK"), kOk, kOkButtonColour, 0),
          cancel_(&window_, 10, 18, 9, 5, Translate("Cancel"), kCancel, kCancelButtonColour, 0),
          help_(&window_, 20, 18, 8, 5, Translate("Help"), kHelp, kHelpButtonColour, 0),
          commissions_(&window_, 1, 24, 27, 6, Translate("Standard Comission"), kCommissionList) {
        for (const auto& [code, description] : options_)
            commissions_.AddItem(description.CStr(), CommissionItemCode(code), 0);
        // With no options the list is hidden but still exists, so SelectedCommission can be called
        // either way.
        if (options_.empty()) commissions_.Hide();
    }

    bool Run() {
        // A false here ends the dialog as not clocked out, before anything is selected or asked.
        if (!FillEmployees()) return false;
        employees_.SelectFirst();
        if (unattended_) {
            SelectRemembered(RecallInt("CMFXDEF%06d", SelectedEmployee()));
            return ClockOutSelected();
        }
        // No selection gives -1, as SelectedEmployee returns 0 for an empty list, so the first
        // pass through the loop always recalls a commission.
        int shown_employee = -1;
        int code;
        do {
            // Each employee's category keeps its own last choice.
            const int employee = SelectedEmployee();
            if (employee != shown_employee) SelectRemembered(RecallInt("CMFXDEF%06d", Category(employee)));
            shown_employee = employee;
            code = Window::DoEvents(&window_, 1, 0, 0);
            RememberInt(false, SelectedCommission(), "CMFXDEF%06d", Category(SelectedEmployee()));
            if (code == kHelp) ShowHelpPage(kClockOutHelp);
        } while (code != kOk && code != kCancel);
        window_.hide();
        if (code != kOk) return false;
        // Asked after the window is hidden; a refusal leaves the employee clocked in and returns
        // false, like Cancel.
        if (!CashLinks().confirm(Translate("Are you sure you want to clock-out?"))) return false;
        return ClockOutSelected();
    }

  private:
    int SelectedEmployee() const {
        return employees_.SelectedIndex() >= 0 ? employees_.SelectedCode() / 16 : 0;
    }
    // Undoes CommissionItemCode: option 3 is listed as 3 * 16 + 15 = 63, and 63 / 16 gives 3
    // again. The result 0 stands for no selection, but also for an option whose code is 0 (listed
    // as 15).
    int SelectedCommission() const {
        return commissions_.SelectedIndex() >= 0 ? commissions_.SelectedCode() / 16 : 0;
    }
    // An employee who is not found counts as category 0.
    static int Category(int employee) {
        const auto person = FindEmployee(employee);
        return person ? person->category : 0;
    }
    // SetSelected answers below 0 when the remembered option is not in the list, for instance
    // after it was removed from the parameters; the first option is taken then.
    void SelectRemembered(int commission) {
        if (commissions_.SetSelected(CommissionItemCode(commission)) < 0) commissions_.SelectFirst();
    }

    // Menu employee 0 and holders of the right get the list of those clocked in. Others get a list
    // of one, themselves, without a check here that they are clocked in: ClockOut finds that out
    // and answers NotClockedIn. An employee without a record is listed with an empty name.
    bool FillEmployees() {
        if (menu_employee_ == 0 || EmployeeMayDo(menu_employee_, kClockOutAnybody))
            return ListClockedInEmployees(employees_, !unattended_);
        const auto person = FindEmployee(menu_employee_);
        employees_.AddItem(person ? person->internal_name : "", EmployeeItemCode(menu_employee_), 0);
        return true;
    }

    // Two separate switches govern the messages: unattended_ silences the success message, while
    // mode_ decides whether a problem is shown in a box or queued as a warning.
    bool ClockOutSelected() {
        const int employee = SelectedEmployee();
        // Unattended nobody is there to answer a box: the clock-out runs quiet.
        switch (ClockOut(employee, unattended_, SelectedCommission(), mode_)) {
            case ClockOutResult::ClockedOut:
                if (!unattended_) ReportCashWarning(Translate("Employee has clocked-out"));
                return true;
            case ClockOutResult::OpenTables:
                ReportCloseProblem(ErrorType::Access,
                                   Translate("Employee has open tables or articles at tables."), mode_);
                return false;
            case ClockOutResult::NotClockedIn:
                ReportCloseProblem(ErrorType::Internal, Translate("Employee session is closed."), mode_);
                return false;
            // These two refusals add no message here; the caller just gets false.
            case ClockOutResult::NegativeBeverageCredits:
            case ClockOutResult::CashierRefused:
                return false;
        }
        return false;
    }

    int menu_employee_;
    bool unattended_;
    ClockOutMode mode_;
    std::vector<std::pair<int, String>> options_;
    Window window_;
    ListBox employees_;
    Button ok_;
    Button cancel_;
    Button help_;
    ListBox commissions_;
};

}  // namespace

bool ClockOutDialog(int menu_employee, bool unattended, ClockOutMode mode) {
    return ClockOutWindow(menu_employee, unattended, mode).Run();
}

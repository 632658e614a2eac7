/*
 * Runs the two windows that collect a choice and pass it on: one ends in OpenCashier, the other in
 * ClockIn, and those do the actual work and repeat what checks they need. Both windows fill their
 * lists first, loop until OK or Cancel, hide themselves and then read the selection from the
 * controls. Code 0 stands for "nothing selected" in both, for employees as well as cashiers.
 */
#include "cashday/screens/opening_dialogs.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "cashday/cashiers/cashiers.h"
#include "cashday/common/cashday_links.h"
#include "cashday/sessions/clock_in.h"
#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "data/catalogue/employee_records.h"
#include "data/memory/remembered_values.h"
#include "data/tables/table.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/help/help_viewer.h"
#include "ui/window/window.h"

namespace {

enum DialogCode : int {
    kOk = 1,
    kCancel = 2,
    kHelp = 3,
    kCashierList = 10,
    kBalanceField = 11,
    kEmployeeList = 14,
};
constexpr int kClockInAnybody = 502;
constexpr int kCashierOpeningHelp = 5036;
constexpr int kClockInHelp = 5037;
// Amounts are doubles, so a fund counts as present when it differs from zero by more than this,
// not by an exact comparison.
constexpr double kMoneyEpsilon = 1e-6;

// The list code carries the cashier number above its low four bits, and the division drops those:
// 48 and 53 both give cashier 3. The index is tested first so that an empty selection gives 0.
int SelectedCashier(const ListBox& list) { return list.SelectedIndex() >= 0 ? list.SelectedCode() / 16 : 0; }

// Proposes a balance and a shift for the selected cashier and keeps the proposal in step with the
// list until the user edits the balance.
class CashierOpeningDialog {
  public:
    explicit CashierOpeningDialog(int employee)
        : employee_(employee),
          window_(10, 8, 43, 24, Translate("Cashier Openning")),
          cashiers_(&window_, 1, 1, 24, 16, Translate("Cashier"), kCashierList),
          balance_(&window_, 26, 2, 15, "", static_cast<int>(EditType::Money),
                   EmployeeMayDo(employee, kTypeOpeningBalance), kBalanceField, Translate("Balance"), 0, 12,
                   false, 0),
          shift_(&window_, 26, 6, 15, "", static_cast<int>(EditType::WholeNumber), false, 0,
                 Translate("Shift"), 0, 1, false, 0),
          ok_(&window_, 1, 18, 13, 5, Translate("OK"), kOk, kOkButtonColour, 0),
          cancel_(&window_, 15, 18, 13, 5, Translate("Cancel"), kCancel, kCancelButtonColour, 0),
          help_(&window_, 29, 18, 13, 5, Translate("Help"), kHelp, kHelpButtonColour, 0) {}

    void Run() {
        // If the list cannot be filled, the dialog ends without waiting for any input.
        if (!FillCashierList(cashiers_, true, false)) return;
        cashiers_.SelectFirst();
        // Set by the first event of the balance field and not reset. It stops the proposal from
        // overwriting the user's amount, and later decides whether OpenCashier gets that amount or
        // nullopt.
        bool typed = false;
        int code;
        do {
            if (!typed) ShowProposal();
            code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kBalanceField) typed = true;
            if (code == kHelp) ShowHelpPage(kCashierOpeningHelp);
        } while (code != kOk && code != kCancel);
        window_.hide();
        if (code != kOk) return;
        const int cashier = SelectedCashier(cashiers_);
        // OK stays available without a selection, so an empty one is caught here and nothing is
        // opened.
        if (cashier == 0) return;
        (void)OpenCashier(employee_, cashier, shift_.GetInt(),
                          typed ? std::optional<double>(balance_.GetDouble()) : std::nullopt);
    }

  private:
    // The employee's own fund, else the cashier's transport fund, and the cashier's next shift.
    void ShowProposal() {
        // An own fund of 50 is proposed as 50 for whichever cashier is selected; with a fund of 0
        // the amount follows the cashier's transport fund. A missing employee record is treated
        // like a fund of 0.
        const int cashier = SelectedCashier(cashiers_);
        const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
        const auto person = employees ? employees->GetByCode<EmployeeRecord>(employee_) : std::nullopt;
        const double own = person ? person->cashierfund : 0.0;
        balance_.SetDouble(std::fabs(own) > kMoneyEpsilon ? own : TransportFund(cashier));
        shift_.SetInt(NextCashierShift(cashier));
    }

    int employee_;
    Window window_;
    ListBox cashiers_;
    Edit balance_;
    Edit shift_;
    Button ok_;
    Button cancel_;
    Button help_;
};

// Pairs one employee with one open cashier. Picking an employee moves the cashier list to the
// cashier remembered for that person, which the user can still change.
class ClockInDialog {
  public:
    explicit ClockInDialog(int menu_employee)
        : menu_employee_(menu_employee),
          window_(7, 8, 50, 22, Translate("Clock-in")),
          employees_(&window_, 1, 1, 23, 14, Translate("Employee"), kEmployeeList),
          cashiers_(&window_, 25, 1, 23, 14, Translate("Cashier"), kCashierList),
          ok_(&window_, 1, 16, 15, 5, Translate("OK"), kOk, kOkButtonColour, 0),
          cancel_(&window_, 17, 16, 15, 5, Translate("Cancel"), kCancel, kCancelButtonColour, 0),
          help_(&window_, 33, 16, 15, 5, Translate("Help"), kHelp, kHelpButtonColour, 0) {}

    void Run() {
        FillEmployees();
        if (!FillCashierList(cashiers_, false, false)) return;
        cashiers_.SelectFirst();
        // No selection yields -1, since an empty one is 0, so the employee selected at the start
        // is treated as new and gets the remembered cashier on the first turn.
        int shown_employee = -1;
        int code;
        do {
            const int employee = SelectedEmployee();
            ok_.SetEnableState(employee != 0);
            // The remembered cashier is applied only when the employee changes. Doing it on every
            // turn would undo a cashier the user has just picked by hand.
            if (employee != 0 && employee != shown_employee) {
                // Employee 42 is looked up under CXE000042. A result of 0 leaves the cashier list
                // as it is.
                if (const int preferred = RecallInt("CXE%06d", employee))
                    (void)cashiers_.SetSelected(CashierItemCode(preferred));
            }
            shown_employee = employee;
            code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kHelp) ShowHelpPage(kClockInHelp);
        } while (code != kOk && code != kCancel);
        window_.hide();
        if (code == kOk) ClockInSelected();
    }

  private:
    int SelectedEmployee() const { return employees_.SelectedIndex() >= 0 ? employees_.SelectedCode() : 0; }

    // Everybody who is not clocked in, by name; or the menu's employee alone.
    void FillEmployees() {
        const Table* table = Table::Lookup(EmployeeRecord::kTableName);
        if (!table) return;
        // Without this right the list holds the menu's employee at most, and is empty if that
        // person is already clocked in; OK then stays disabled.
        const bool anybody = menu_employee_ == 0 || EmployeeMayDo(menu_employee_, kClockInAnybody);
        std::vector<EmployeeRecord> candidates;
        for (int i = 0; i < table->Count(); ++i) {
            const auto person = table->GetAt<EmployeeRecord>(i);
            if (!person || person->deleted || EmployeeClockedIn(person->code)) continue;
            if (!anybody && person->code != menu_employee_) continue;
            candidates.push_back(*person);
        }
        // Sorting happens on copies because the list box receives its rows in the order they are
        // added. The views compare the text of the names, and people with equal names keep their
        // table order.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const EmployeeRecord& a, const EmployeeRecord& b) {
                             return std::string_view(a.internal_name) < std::string_view(b.internal_name);
                         });
        for (const EmployeeRecord& person : candidates)
            employees_.AddItem(person.internal_name, person.code, 0);
    }

    void ClockInSelected() {
        const int employee = SelectedEmployee();
        const int cashier = SelectedCashier(cashiers_);
        // No purse is handed out from this dialog, so the amount is 0. ClockIn tests the employee
        // and the cashier again, which covers changes made while the window was open.
        switch (ClockIn(employee, cashier, false, 0.0, 0, false, false)) {
            case ClockInResult::ClockedIn:
                // The slip is built from the stored session, so it can be printed only after
                // ClockIn has succeeded.
                PrintClockInSlip(employee);
                break;
            case ClockInResult::UnknownEmployee:
                ReportCashError(ErrorType::Internal, Translate("Unknown employee."));
                break;
            case ClockInResult::CashierClosed:
                ReportCashError(ErrorType::Internal, Translate("Closed cashier."));
                break;
            case ClockInResult::AlreadyClockedIn:
                ReportCashError(ErrorType::Database, Translate("Clock-in already done for employee"));
                break;
        }
    }

    int menu_employee_;
    Window window_;
    ListBox employees_;
    ListBox cashiers_;
    Button ok_;
    Button cancel_;
    Button help_;
};

}  // namespace

void RunCashierOpeningDialog() { CashierOpeningDialog(CurrentEmployee()).Run(); }

void RunClockInDialog(int menu_employee) {
    // Checked before the window is built, because its cashier list would have nothing to offer.
    if (NoCashierOpen()) {
        ReportCashError(ErrorType::Database, Translate("There are no open cashiers"));
        return;
    }
    ClockInDialog(menu_employee).Run();
}

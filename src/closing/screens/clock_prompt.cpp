/*
 * Asks a single clock-in or clock-out question for the attendance clock and records the answer.
 * ClockPrompt first settles whom it is about, through the employee list window when the caller may
 * clock others, then picks the question from that employee's present clock state. Leaving the list
 * or declining the question records nothing.
 */
#include "closing/screens/clock_prompt.h"

#include "closing/sessions/attendance_clock.h"
#include "data/access/access_checks.h"
#include "data/catalogue/employee_records.h"
#include "data/tables/table.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/help/help_viewer.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/window.h"

namespace {

enum DialogCode : int {
    kOk = 1,
    kHelp = 3,
    kEmployeeList = 14,
};
constexpr int kClockOthers = 526;
constexpr int kEmployeesHelp = 5008;

std::optional<EmployeeRecord> FindEmployee(int employee) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(employee) : std::nullopt;
}

class EmployeeListWindow {
  public:
    EmployeeListWindow()
        : window_(10, 8, 29, 24, Translate("Employees")),
          employees_(&window_, 1, 1, 27, 16, Translate("Employees"), kEmployeeList),
          ok_(&window_, 1, 18, 13, 5, Translate("OK"), kOk, kOkButtonColour, 0),
          help_(&window_, 15, 18, 13, 5, Translate("Help"), kHelp, kHelpButtonColour, 0) {}

    // When the employee table is not open the window still appears, with an empty list, and OK
    // then returns -1.
    int Run() {
        if (const Table* table = Table::Lookup(EmployeeRecord::kTableName)) {
            for (int i = 0; i < table->Count(); ++i) {
                const auto person = table->GetAt<EmployeeRecord>(i);
                // Unlike lists whose item codes are packed, the code here is the employee number
                // itself, so Run returns it without converting it.
                if (person && !person->deleted) employees_.AddInOrder(person->internal_name, person->code, 0);
            }
        }
        employees_.SelectFirst();
        int code;
        do {
            code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kHelp) ShowHelpPage(kEmployeesHelp);
        } while (code != kOk && code != kNoDialogCode);
        window_.hide();
        if (code != kOk || employees_.SelectedIndex() < 0) return -1;
        return employees_.SelectedCode();
    }

  private:
    Window window_;
    ListBox employees_;
    Button ok_;
    Button help_;
};

}  // namespace

int ChooseEmployeeFromList() { return EmployeeListWindow().Run(); }

void ClockPrompt(int employee) {
    // The choice replaces the caller's own number, so an employee with this right picks from the
    // list even to clock himself.
    if (EmployeeMayDo(employee, kClockOthers)) {
        employee = ChooseEmployeeFromList();
        if (employee < 0) return;
    }
    const auto person = FindEmployee(employee);
    if (!person) return;
    // State 1 leads to the clock-out question; every other state leads to clock-in.
    const char* question = EmployeeClockState(employee) == 1 ? Translate("Do you want to clock out?")
                                                             : Translate("Do you want to clock in?");
    // The result of the recording is dropped, so the caller learns nothing of it.
    if (Confirm(question, person->internal_name)) (void)RecordClockInOut(employee, false);
}

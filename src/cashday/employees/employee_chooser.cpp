#include "cashday/employees/employee_chooser.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "cashday/common/cashday_links.h"
#include "cashday/sessions/clock_in.h"
#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/dialogs/input_dialogs.h"
#include "ui/input/card_data.h"
#include "ui/input/key_ring.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kMaxPerPage = 24;
constexpr int kPerRow = 4;
constexpr int kRowHeight = 7;
constexpr int kFrameHeight = 10;
constexpr int kSalesOperation = 300;
constexpr int kPreviousPage = 1;
constexpr int kNextPage = 2;
// Buttons of 15 cells; on a portrait screen narrower ones, so that the four of a row fit it.
int ButtonWidth() { return WorkColumns >= 65 ? 15 : (WorkColumns - 5) / kPerRow - 1; }
constexpr int kEmployeeDigits = 6;
constexpr int kEmployeeFunction = 2;

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

std::optional<EmployeeRecord> FindEmployee(int employee) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(employee) : std::nullopt;
}

bool Qualifies(const EmployeeRecord& person, int operation, bool clocked_in_only) {
    if (person.deleted) return false;
    if (clocked_in_only && !EmployeeClockedIn(person.code)) return false;
    return EmployeeMayDo(person.code, operation) &&
           EmployeeAllowedOnTerminal(person.code, ThisTerminal.number);
}

class EmployeeChooser {
  public:
    EmployeeChooser(std::vector<int> employees, bool clocked_in, const char* title)
        : employees_(std::move(employees)),
          clocked_in_(clocked_in),
          layout_(LayoutChooser(static_cast<int>(employees_.size()))),
          window_(2, 2, kPerRow * (ButtonWidth() + 1) + 1, layout_.window_height, title),
          previous_(&window_, 1, layout_.window_height - 8, ButtonWidth(), 5, Translate("Previous"),
                    kPreviousPage, -1, 0),
          next_(&window_, kPerRow * (ButtonWidth() + 1) - ButtonWidth(), layout_.window_height - 8,
                ButtonWidth(), 5, Translate("Next"), kNextPage, -1, 0) {
        if (layout_.pages < 2) {
            previous_.Hide();
            next_.Hide();
        }
    }

    int Run() {
        for (;;) {
            ShowPage();
            // Keys the window does not use come back: a card read, a bound key or a typed code.
            const int code = Window::DoEvents(&window_, 1, static_cast<int>(DialogMode::UnusedBack), 0);
            if (code == kPreviousPage) page_ = (page_ + layout_.pages - 1) % layout_.pages;
            if (code == kNextPage) page_ = (page_ + 1) % layout_.pages;
            if (code >= 16 && code % 16 == 14) {
                window_.hide();
                return code / 16;
            }
            if (code != kNoDialogCode) continue;
            if (const std::optional<int> chosen = ChosenOutsideTheButtons()) {
                if (*chosen == 0) continue;
                window_.hide();
                return *chosen;
            }
            // The wait also ends when periodic work wakes the screen (a table pass, a drawer's
            // state); the chooser is left only by escape, a toolbar button or the idle log-out.
            if (PendingToolbarCommand == kToolbarNone && !left_by_escape_) continue;
            window_.hide();
            return -1;
        }
    }

  private:
    // After the wait ended without a button: the employee of a card read or of a key bound to the
    // employee function, or a typed code after a digit; 0 when that named nobody on offer; nullopt
    // when the chooser was left.
    std::optional<int> ChosenOutsideTheButtons() {
        if (CardDataPending()) {
            const auto person = FindEmployeeByCard();
            ClearCardData();
            return person ? Offered(person->code) : 0;
        }
        if (!KeyAvailable()) return std::nullopt;
        const KeyEvent key = GetKey();
        if (const auto bound = BoundEmployee(key.code)) return Offered(*bound);
        if (key.character >= '0' && key.character <= '9') {
            UngetKey(key.code, key.character);  // the digit starts the typed code
            return Offered(TypeEmployeeCode(!clocked_in_));
        }
        if (key.character != 27) return 0;
        left_by_escape_ = true;
        return std::nullopt;
    }

    // The employee when he is one of those on offer, else 0.
    int Offered(int employee) const {
        return std::find(employees_.begin(), employees_.end(), employee) != employees_.end() ? employee : 0;
    }

    static std::optional<int> BoundEmployee(int key_code) {
        const Table* keys = Table::Lookup(FunctionKeyRecord::kTableName);
        const auto record =
            keys ? keys->Get<FunctionKeyRecord>({ThisTerminal.number, key_code}) : std::nullopt;
        if (!record || record->mtec_func != kEmployeeFunction) return std::nullopt;
        return record->mtec_valo;
    }

    void ShowPage() {
        if (page_ == shown_page_) return;
        shown_page_ = page_;
        buttons_.clear();
        const int first = page_ * layout_.buttons_per_page;
        for (int slot = 0; slot < layout_.buttons_per_page; ++slot) {
            const size_t index = static_cast<size_t>(first + slot);
            if (index >= employees_.size()) break;
            const auto person = FindEmployee(employees_[index]);
            if (!person) continue;
            buttons_.push_back(std::make_unique<Button>(
                &window_, 1 + (slot % kPerRow) * (ButtonWidth() + 1), 1 + (slot / kPerRow) * kRowHeight,
                ButtonWidth(), kRowHeight - 1, person->internal_name, EmployeeItemCode(person->code),
                person->button_color, 0));
        }
    }

    std::vector<int> employees_;
    bool clocked_in_;
    ChooserLayout layout_;
    Window window_;
    Button previous_;
    Button next_;
    std::vector<std::unique_ptr<Button>> buttons_;
    int page_ = 0;
    int shown_page_ = -1;
    bool left_by_escape_ = false;
};

}  // namespace

ChooserLayout LayoutChooser(int employees) {
    ChooserLayout layout;
    if (employees <= 0) return layout;
    layout.pages = CeilDiv(employees, kMaxPerPage);
    layout.buttons_per_page = kPerRow * CeilDiv(layout.pages + CeilDiv(employees, kPerRow) - 1, layout.pages);
    layout.rows = layout.buttons_per_page / kPerRow;
    layout.window_height = layout.rows * kRowHeight + kFrameHeight;
    return layout;
}

std::vector<int> EmployeesWithAccess(int operation, bool clocked_in_only) {
    std::vector<int> codes;
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    if (!employees) return codes;
    for (int i = 0; i < employees->Count(); ++i) {
        const auto person = employees->GetAt<EmployeeRecord>(i);
        if (person && Qualifies(*person, operation, clocked_in_only)) codes.push_back(person->code);
    }
    return codes;
}

int CountClockedInWithAccess(int operation) {
    return static_cast<int>(EmployeesWithAccess(operation, true).size());
}
int CountEmployeesWithAccess(int operation) {
    return static_cast<int>(EmployeesWithAccess(operation, false).size());
}

int ChooseEmployee(int operation, const char* title) {
    std::vector<int> employees;
    bool clocked_in = false;
    if (operation == kSalesOperation) {
        employees = EmployeesWithAccess(operation, true);
        clocked_in = !employees.empty();
    }
    if (!clocked_in) employees = EmployeesWithAccess(operation, false);
    if (employees.empty()) {
        ReportCashError(ErrorType::Access, Translate("There are no employees with access to this option"));
        return -1;
    }
    if (!title) title = Translate(clocked_in ? "Employees clocked-in" : "Employees");
    return EmployeeChooser(std::move(employees), clocked_in, title).Run();
}

int TypeEmployeeCode(bool all) {
    const int code = InputNumberDialog(Translate("Employee"), kEmployeeDigits);
    if (code == 0) return 0;
    const auto person = FindEmployee(code);
    if (!person || person->deleted) return 0;
    if (!all && !EmployeeClockedIn(code)) return 0;
    if (!EmployeeAllowedOnTerminal(code, ThisTerminal.number)) return 0;
    return code;
}

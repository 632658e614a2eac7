/*
 * Runs a small panel of buttons that slides in from the right edge and starts one action for the
 * employee at work. The entry function settles who that is, makes him current for the duration,
 * collects the actions and opens the panel only if there are at least two. The chosen action runs
 * after the panel has slid out, but while the employee is still current. Further actions come from
 * registered rows, which are called anew at each opening.
 */
#include "closing/screens/quick_action_panel.h"

#include <memory>
#include <optional>

#include "cashday/employees/employee_chooser.h"
#include "cashday/employees/login_password.h"
#include "closing/currency/dual_currency.h"
#include "closing/drawer/employee_drawer.h"
#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "data/catalogue/employee_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/format/money.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// Toolbar option 7: the panel, asking who works when nobody is, asking his password.
enum PanelOption : int {
    // These are bits that add up: 5 enables the panel and asks for the password, but does not
    // offer a choice of employee.
    kPanelEnabled = 1,
    kPanelChoosesEmployee = 2,
    kPanelAsksPassword = 4,
};
enum PanelRight : int {
    kPanelRight = 700,
    kDrawerRight = 701,
};

constexpr int kToolbarOptionPanel = 7;
constexpr int kPanelWidth = 8;
constexpr int kPanelHeight = 43;
constexpr int kPanelTop = 30;
constexpr int kButtonSize = 6;
constexpr int kMaxButtons = 16;
// One column for each step: eight steps bring the panel, eight columns wide, fully inside the edge
// where it starts. Seven steps out leave one column showing until it is hidden.
constexpr int kSlideInSteps = 8;
constexpr int kSlideOutSteps = 7;
constexpr int kSlideStepMs = 15;
constexpr int kPressedState = 1;

// The panel drives the event loop and the scheduler while open, so a second call can arrive before
// the first has returned; this flag turns it away.
bool running = false;

std::vector<QuickActionRow>& Rows() {
    // Built on first use, so rows can be registered even during the start-up initialisation of
    // other modules.
    static std::vector<QuickActionRow> rows;
    return rows;
}

bool EmployeeExists(int employee) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees && employees->GetByCode<EmployeeRecord>(employee).has_value();
}

// Who works the panel: the current employee, the chosen one, nullopt when nobody may.
std::optional<int> PanelEmployee(int option) {
    int employee = CurrentEmployee();
    if ((option & kPanelChoosesEmployee) && employee < 1) {
        employee = ChooseEmployee(kPanelRight, nullptr);
        if (employee < 1) return std::nullopt;
    }
    // Also stops the case where nobody is at work and the option does not offer a choice, unless
    // such a record exists.
    if (!EmployeeExists(employee)) return std::nullopt;
    if (option & kPanelAsksPassword) {
        const auto card = FindEmployeeByCard();
        // A card replaces the password only if it belongs to this same employee.
        const bool by_card = card && card->code == employee;
        if (!by_card && CheckLoginPassword(employee, true) != LoginResult::Accepted) return std::nullopt;
    }
    return employee;
}

// Makes the employee current while the panel runs, and the previous one again afterwards.
class CurrentEmployeeScope {
  public:
    explicit CurrentEmployeeScope(int employee) : previous_(CurrentEmployee()) {
        if (employee != previous_) SetCurrentEmployee(employee, false);
    }
    ~CurrentEmployeeScope() {
        // Compares with the employee current now, so a change made by an action is undone as well.
        if (CurrentEmployee() != previous_) SetCurrentEmployee(previous_, false);
    }
    CurrentEmployeeScope(const CurrentEmployeeScope&) = delete;
    CurrentEmployeeScope& operator=(const CurrentEmployeeScope&) = delete;

  private:
    int previous_;
};

String CurrencyCaption() {
    const String& symbol = CurrentMoneySettings().Format(1).symbol;
    return symbol.Length() > 0 ? symbol : String(Translate("Euro"));
}

// The order is fixed: drawer, currency switch, then the registered rows. The caller works out the
// currency button's index from it, and actions beyond the sixteenth are dropped from the end.
std::vector<QuickAction> AvailableActions(int employee, bool drawer_allowed) {
    std::vector<QuickAction> actions;
    if (drawer_allowed)
        actions.push_back(
            {String(Translate("Drawer")), 0xFF, true, [employee] { OpenEmployeeDrawer(employee); }});
    if (DualCurrencyOn())
        actions.push_back({CurrencyCaption(), 0xFF, true, [] { (void)ToggleDualCurrency(); }});
    for (const QuickActionRow& row : Rows()) row(employee, actions);
    if (actions.size() > kMaxButtons) actions.resize(kMaxButtons);
    return actions;
}

class QuickActionWindow {
  public:
    explicit QuickActionWindow(const std::vector<QuickAction>& actions)
        : window_(WorkColumns, kPanelTop, kPanelWidth, kPanelHeight,
                  String::Format("%d", ThisTerminal.number).CStr()) {
        for (size_t i = 0; i < actions.size(); ++i) {
            // Button codes start at 1, and Run subtracts 1 to get the index back. The buttons
            // stand below each other at 1, 7, 13 and so on.
            auto button = std::make_unique<Button>(&window_, 1, 1 + static_cast<int>(i) * kButtonSize,
                                                   kButtonSize, kButtonSize, actions[i].caption.CStr(),
                                                   static_cast<int>(i) + 1, actions[i].colour, 0);
            button->SetEnableState(actions[i].enabled);
            buttons_.push_back(std::move(button));
        }
    }

    // The index of the pressed action, nullopt when the screen was left.
    std::optional<size_t> Run() {
        window_.show(true);
        Slide(kSlideInSteps, -1);
        std::optional<size_t> chosen;
        for (;;) {
            const int code = Window::DoEvents(&window_, 0, 0, 0);
            // The command is left pending for the caller's own loop.
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) break;
            if (code >= 1 && code <= static_cast<int>(buttons_.size())) {
                chosen = static_cast<size_t>(code - 1);
                break;
            }
        }
        Slide(kSlideOutSteps, +1);
        window_.hide();
        return chosen;
    }

    // The currency switch shows down while the Euro is shown.
    void ShowCurrencyState(size_t index) {
        if (index < buttons_.size()) buttons_[index]->SetState(EuroShown() ? kPressedState : 0);
    }

  private:
    void Slide(int steps, int direction) {
        for (int step = 0; step < steps; ++step) {
            window_.MoveTo(window_.left + direction, window_.top, false);
            // Lets scheduled work go on between two moves, which also spreads the slide over time.
            RunScheduler(kSlideStepMs, false, Restriction::Restricted, "QuickActionPanel");
        }
    }

    Window window_;
    std::vector<std::unique_ptr<Button>> buttons_;
};

}  // namespace

void AddQuickActionRow(QuickActionRow row) { Rows().push_back(std::move(row)); }

void QuickActionPanel() {
    if (running) return;
    const int option = GetToolbarOption(kToolbarOptionPanel);
    if ((option & kPanelEnabled) == 0) return;
    running = true;
    // Clears the flag on each way out below, early returns included.
    struct Done {
        ~Done() { running = false; }
    } done;

    const std::optional<int> employee = PanelEmployee(option);
    if (!employee) return;
    // Declared after the flag's guard and so destroyed before it: the previous employee is back
    // before another panel can open.
    CurrentEmployeeScope scope(*employee);

    // Needs both the employee's right and a terminal set up with a drawer; a missing parameter
    // counts as none.
    const bool drawer_allowed =
        EmployeeMayDo(*employee, kDrawerRight) && GetTerminalParamInt("GAVETA", 0) != 0;
    if (!EmployeeMayDo(*employee, kPanelRight)) {
        // Without the panel right, a permitted drawer opens directly, with no panel.
        if (drawer_allowed) OpenEmployeeDrawer(*employee);
        return;
    }

    const std::vector<QuickAction> actions = AvailableActions(*employee, drawer_allowed);
    if (actions.empty()) return;
    // A choice of one needs no panel: the action runs at once, or nothing happens if it is
    // disabled.
    if (actions.size() == 1) {
        if (actions[0].enabled) actions[0].run();
        return;
    }
    QuickActionWindow panel(actions);
    // The currency button comes second when the drawer is offered and first otherwise.
    if (DualCurrencyOn()) panel.ShowCurrencyState(drawer_allowed ? 1 : 0);
    const std::optional<size_t> chosen = panel.Run();
    if (chosen && actions[*chosen].enabled) actions[*chosen].run();
}

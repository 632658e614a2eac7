#include "app/main_loop/main_screen_loop.h"

#include <optional>

#include "app/main_loop/consumption_card_window.h"
#include "app/main_loop/main_modes.h"
#include "cashday/cashiers/cashiers.h"
#include "cashday/employees/employee_chooser.h"
#include "cashday/employees/login_password.h"
#include "cashday/sessions/clock_in.h"
#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "data/access/password_scramble.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/log/log.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/input/card_data.h"
#include "ui/input/key_ring.h"
#include "ui/input/user_event.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"

namespace {

constexpr int kEmployeeKeyFunction = 2;
constexpr int kDefaultLoginMode = 3;
// Toolbar option masks: the mode asks who is working, and his password.
constexpr int kOptionChooseEmployee = 2;
constexpr int kOptionAskPassword = 4;
constexpr int kTicksPerSecond = 91;
// The sales mode keeps its own idle time; the loop's is a short one, for the table selection.
constexpr int kSalesIdleTicks = 455;

// What the loop knows of the login in force.
struct Login {
    bool password_verified = false;
    bool by_card = false;  // an employee card; its number is ignored for a moment after the logout
    int64_t card_number = 0;
};

std::optional<EmployeeRecord> FindEmployee(int code) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(code) : std::nullopt;
}

// The employee of this terminal's employee key, when the key is one.
std::optional<int> EmployeeKey(int key_code) {
    const Table* keys = Table::Lookup(FunctionKeyRecord::kTableName);
    if (!keys) return std::nullopt;
    const auto key = keys->GetWhere<FunctionKeyRecord>(
        {{"mtec_post", ThisTerminal.number}, {"mtec_codg", key_code}, {"mtec_func", kEmployeeKeyFunction}});
    if (!key) return std::nullopt;
    return key->mtec_valo;
}

// The mode an employee starts in after a key or card: the terminal's choice, but the sales mode
// only for one who is clocked in on a terminal whose own cashier is open.
int LoginMode(int employee) {
    int mode = GetTerminalParamInt("OPCDEF", kDefaultLoginMode);
    if (mode == kSalesMode && (!EmployeeClockedIn(employee) || TerminalCashierClosed())) mode = kCashierMode;
    return mode;
}

// The sales mode only for a clocked-in employee with the terminal's cashier open; else the
// cashier operations, where he can do both.
int SalesOrCashier(int employee) {
    if (!EmployeeClockedIn(employee)) return kCashierMode;
    if (TerminalCashierClosed()) return kCashierMode;
    return kSalesMode;
}

bool PasswordRequired(int employee) {
    if (GetParamInt("SECPAS", 0) != 0 || GetParamInt("GDPRPW", 0) != 0) return true;
    const auto person = FindEmployee(employee);
    return person && UnscramblePassword(person->passwfo) != 0;
}

// Makes the employee the working one; the toolbar follows his rights.
void Identify(int employee) {
    SetCurrentEmployee(employee, true);
    RefreshToolbarStates();
}

void SetIdleTimeout(int mode) {
    const int seconds = GetTerminalParamInt(String::Format("TIMEO%d", mode).View(), 0);
    IdleLogout& idle = IdleLogoutTimer();
    if (seconds == 0)
        idle.length = 0;
    else
        idle.length = mode == kSalesMode ? kSalesIdleTicks : static_cast<int64_t>(seconds) * kTicksPerSecond;
}

class MainScreenLoopRun {
  public:
    void Run() {
        do Pass();
        while (PendingToolbarCommand != kToolbarLeaveProgram);
        Log(LogCategory::Flow, 1, "leaving the main screen loop");
    }

  private:
    enum class Next { Dispatch, EndPass };

    void Pass() {
        IdleLogoutTimer().length = 0;
        ClearCardData();
        if (!IsMainMode(mode_)) ShowHome();
        Next next;
        if (KeyAvailable())
            next = OnKey(GetKey());
        else if (CardDataPending())
            next = OnCard();
        else
            next = OnRequest();
        if (next == Next::Dispatch) Dispatch();
    }

    // Logs out and waits on the desktop for a key, a card or a toolbar button.
    void ShowHome() {
        Identify(-1);
        if (login_.by_card) RememberTagCode(login_.card_number);
        login_ = {};
        PendingToolbarCommand = kToolbarNone;
        Log(LogCategory::Flow, 2, "home screen");
        (void)RunDialogLoop(nullptr, ToolbarUse::EndsDialog, DialogMode::EveryKeyBack, 0);
    }

    Next OnKey(KeyEvent key) {
        const std::optional<int> employee = EmployeeKey(key.code);
        if (!employee) return Next::Dispatch;  // with the current mode, which sends it home
        Identify(-1);
        login_ = {};
        if (!FindEmployee(*employee)) return GoHome();
        const int mode = LoginMode(*employee);
        if (!EmployeeAllowedOnTerminal(*employee, ThisTerminal.number)) return GoHome();
        Identify(*employee);
        PendingToolbarCommand = kToolbarNone;
        mode_ = mode;
        if (mode_ == 0) return Next::EndPass;
        return Next::Dispatch;
    }

    Next OnCard() {
        const std::optional<EmployeeRecord> employee = FindEmployeeByCard();
        if (!employee) {
            if (!AnyModeWithoutEmployee()) ShowConsumptionCard();
            return Next::Dispatch;
        }
        const int mode = LoginMode(employee->code);
        if (!EmployeeAllowedOnTerminal(employee->code, ThisTerminal.number)) return Next::Dispatch;
        Identify(employee->code);
        login_.card_number = employee->card_number;
        login_.password_verified = true;
        login_.by_card = true;
        PendingToolbarCommand = kToolbarNone;
        mode_ = mode;
        return Next::Dispatch;
    }

    // A mode asked for on the home screen or by the screen that ran before.
    Next OnRequest() {
        mode_ = PendingToolbarCommand;
        PendingToolbarCommand = kToolbarNone;
        if (!IsMainMode(mode_)) return Next::Dispatch;
        const int option = mode_ <= kLastToolbarMode ? GetToolbarOption(mode_) : 0;
        if (CurrentEmployee() > 0) {
            if (mode_ == kSalesMode) mode_ = SalesOrCashier(CurrentEmployee());
            return Next::Dispatch;
        }
        if ((option & kOptionChooseEmployee) != 0 || mode_ == kSalesMode) {
            const int chosen = ChooseEmployee(mode_ * 100, nullptr);
            Identify(chosen);
            if (PendingToolbarCommand != kToolbarNone || chosen == -1) return Next::EndPass;
            if (mode_ == kSalesMode) mode_ = SalesOrCashier(chosen);
            return Next::Dispatch;
        }
        Identify(0);
        return Next::Dispatch;
    }

    void Dispatch() {
        const int employee = CurrentEmployee();
        if (employee > 0 && !login_.password_verified && mode_ >= 1 && mode_ <= kLastToolbarMode &&
            (GetToolbarOption(mode_) & kOptionAskPassword) != 0 && PasswordRequired(employee)) {
            const LoginResult result = CheckLoginPassword(employee, true);
            if (PendingToolbarCommand != kToolbarNone) return;
            if (result != LoginResult::Accepted) {
                mode_ = 0;
                return;
            }
            login_.password_verified = true;
        }
        if (employee == -1 || !IsMainMode(mode_)) return;
        if (employee > 0 && (!EmployeeMayDo(employee, mode_ * 100) ||
                             !EmployeeAllowedOnTerminal(employee, ThisTerminal.number))) {
            (void)ErrorBox(ErrorType::Access, Translate("Permission not granted for this option"));
            mode_ = 0;
            return;
        }
        if (mode_ == kSalesMode && !EmployeeClockedIn(employee)) {
            (void)ErrorBox(ErrorType::Access, Translate("Must clock-in for requests to be processed"));
            mode_ = 0;
            return;
        }
        SetIdleTimeout(mode_);
        Log(LogCategory::Flow, 2, "main mode %d for employee %d", mode_, employee);
        RunMainMode(mode_, employee);
        // A request left by the mode is taken by the next pass; none logs out.
        mode_ = PendingToolbarCommand;
    }

    Next GoHome() {
        mode_ = 0;
        return Next::EndPass;
    }

    // Whether some mode of the toolbar works without anybody identified.
    static bool AnyModeWithoutEmployee() {
        for (int mode = 1; mode <= kLastToolbarMode; ++mode)
            if (EmployeeMayDo(0, mode * 100)) return true;
        return false;
    }

    // The first pass shows the home screen.
    int mode_ = kToolbarLeaveProgram;
    Login login_;
};

}  // namespace

void MainScreenLoop() { MainScreenLoopRun().Run(); }

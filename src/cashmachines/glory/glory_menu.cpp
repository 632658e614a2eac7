#include "cashmachines/glory/glory_menu.h"

#include <cstring>

#include "cashmachines/dialogs/cash_choosers.h"
#include "cashmachines/dialogs/cash_sale_window.h"
#include "cashmachines/dialogs/cash_wait_box.h"
#include "cashmachines/glory/glory_history.h"
#include "cashmachines/glory/glory_screens.h"
#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"
#include "foundation/format/money.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/text/fixed_text.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/label.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/dialogs/wait_box.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kMoneyField = 4;
constexpr const char* kNoAccess = "User has no access to execute this function!";

// Access operation codes of the menu.
enum GloryAccess : int {
    kInventory = 205,
    kReplenish = 206,
    kCollectAll = 207,
    kWithdrawal = 208,
    kRbwUnlock = 209,
    kRcwUnlock = 210,
    kEndDay = 211,
    kHistory = 212,
    kOptions = 213,
    kExchange = 214,
    kWatermark = 215,
    kEndDayMode0 = 216,
    kEndDayMode1 = 217,
    kEndDayMode2 = 218,
    kFund = 219,
};

bool Allowed(const GloryMenuHooks& hooks, int access) {
    return hooks.may_do ? hooks.may_do(access) : EmployeeMayDo(CurrentEmployee(), access);
}

void Refuse() { QueueWarning(Translate(kNoAccess)); }

// The last end-of-day mode chosen, kept in the typed parameters.
constexpr const char* kModeType = "GLOR";
constexpr const char* kModeCode = "ENDMODE";

std::optional<TypedParamRecord> ModeRecord() {
    const Table* params = Table::Lookup(TypedParamRecord::kTableName);
    if (!params) return std::nullopt;
    return params->GetWhere<TypedParamRecord>({{"param_type", kModeType}, {"code", kModeCode}});
}

void RememberMode(int mode) {
    Table* params = Table::Lookup(TypedParamRecord::kTableName);
    if (!params) return;
    TypedParamRecord record = ModeRecord().value_or(TypedParamRecord{});
    SetFixedText(record.param_type, kModeType);
    SetFixedText(record.code, kModeCode);
    record.reserved1 = mode;
    (void)params->Put(&record, true);
    (void)params->Save();
}

// A window of two choices and Cancel (watermark and fund modes): 1, 2, or nullopt.
std::optional<int> TwoChoices(const char* title, const char* right, const char* left) {
    Window window(5, 5, 36, 20, Translate(title));
    Button read(&window, 20, 2, 15, 8, Translate(right), 1, 255, 0);
    Button set(&window, 1, 2, 15, 8, Translate(left), 2, 255, 0);
    Button cancel(&window, 25, 13, 10, 6, Translate("Cancel"), 3, 767, 0);
    window.Center(false);
    std::optional<int> chosen;
    for (;;) {
        const int code = Window::DoEvents(&window, 1, 0, 0);
        if (code == 1 || code == 2) {
            chosen = code;
            break;
        }
        if (code == 3 || PendingToolbarCommand != kToolbarNone) break;
    }
    window.hide();
    return chosen;
}

}  // namespace

// ---- The dialogs ----

void ChooseGloryEndDayMode(GloryDriver& driver, const GloryMenuHooks& hooks) {
    static constexpr CashChoice kModes[] = {{"Collect all money inside Glory", 0},
                                            {"Collect balance money", 1},
                                            {"Collect the money above fund", 2}};
    std::optional<int> mode = hooks.end_day_mode;
    if (!hooks.end_day_mode) {
        CashListChooser chooser;
        chooser.title = "Choose End Day Mode";
        chooser.choices = kModes;
        const std::optional<TypedParamRecord> remembered = ModeRecord();
        chooser.selected = remembered ? remembered->reserved1 : 0;
        mode = RunCashListChooser(chooser);
    }
    if (!mode) return;
    constexpr int kAccess[] = {kEndDayMode0, kEndDayMode1, kEndDayMode2};
    if (*mode < 0 || *mode > 2) return;
    if (!Allowed(hooks, kAccess[*mode])) {
        Log(LogCategory::Device, 1, "End Day mode %d refused to employee %d", *mode, CurrentEmployee());
        Refuse();
        return;
    }
    driver.State().request.end_day_mode = *mode;
    RememberMode(*mode);
}

void GloryEndDay(GloryDriver& driver, const GloryMenuHooks& hooks) {
    if (!Allowed(hooks, kEndDay)) {
        Refuse();
        return;
    }
    Log(LogCategory::Device, 1, "End Day");
    ChooseGloryEndDayMode(driver, hooks);
    GloryState& s = driver.State();
    if (s.request.end_day_mode == -1) return;
    if (s.request.end_day_mode == 1) {
        driver.ComputeDayTotals();
        const double balance = (s.day_sales - s.day_returns - s.day_collects + 0.000001) * 100;
        s.request.amount_cents = balance <= 0 ? 0 : static_cast<int32_t>(balance);
    }
    driver.StartRequest(GloryMsg::Day);
    GloryWait(driver, false, hooks);
}

bool GloryWait(GloryDriver& driver, bool allow_abort, const GloryMenuHooks& hooks) {
    GloryState& s = driver.State();
    s.wait_dialog_open = true;
    if (hooks.wait) return hooks.wait();
    CashWaitBox box;
    box.text = "Please Wait...";
    box.allow_abort = allow_abort;
    const bool over = RunCashWaitBox(box, [&] { return !driver.State().wait_dialog_open; });
    if (!over) {
        driver.ResetOperation();
        driver.AbandonOperation();
    }
    return over;
}

namespace {

void ShowExchangeWait(GloryDriver& driver) {
    GloryState& s = driver.State();
    s.exchange_window_open = true;
    Window window(1, 5, 47, 20, Translate("Exchange Operation"));
    Button cancel(&window, 36, 13, 10, 6, Translate("Cancel"), 1, 767, 0);
    Label first(&window, 2, 2, Translate("Wait until the Exchange Operation is over...."), 3, 255, 0, 0);
    Label second(&window, 2, 6, Translate("If you want to cancel the operation press Cancel Button"), 3, 255,
                 0, 0);
    Edit inserted(&window, 2, 13, 31, "", kMoneyField, false, 0, Translate("Amount Inserted"), 0, 31, false,
                  0);
    window.Center(false);
    UserTaskGuard user_task(100);
    AbortOffer abort(kCashWaitAbortMs, [&driver] {
        driver.ResetOperation();
        driver.AbandonOperation();
    });
    for (;;) {
        const int code = Window::DoEvents(&window, 1, 0, 0);
        if (s.in == GloryIntState::WaitReply) driver.ReadInput();
        inserted.SetDouble(s.amount_inserted);
        if (!s.exchange_window_open) break;
        if (abort.Aborted()) break;
        if (code == 1) {
            // A cancel the machine refuses lets the exchange go on.
            s.interrupted = GloryMsg::Exchange;
            driver.StartRequestNow(GloryMsg::Cancel);
            break;
        }
    }
    window.hide();
}

}  // namespace

void RunGloryMenuButton(GloryDriver& driver, int code, const GloryMenuHooks& hooks) {
    GloryState& s = driver.State();
    GloryRequestInputs& r = s.request;
    switch (code) {
        case 1: {
            s.inventory.Clear();
            static constexpr CashChoice kKinds[] = {{"Total Inventory", 1},
                                                    {"Dispensable Inventory", 2},
                                                    {"Cassette Inventory", 3},
                                                    {"Watermark Difference", 4},
                                                    {"Fund Difference", 5}};
            std::optional<int> kind = hooks.choice;
            if (!hooks.choice) {
                CashListChooser chooser;
                chooser.title = "Choose Inventory Mode";
                chooser.window = {5, 5, 38, 22};
                chooser.list = {1, 1, 35, 13};
                chooser.ok = {26, 15, 10, 6};
                chooser.cancel = {15, 15, 10, 6};
                chooser.choices = kKinds;
                kind = RunCashListChooser(chooser);
            }
            r.inventory_kind = kind.value_or(-1);
            if (r.inventory_kind < 1) return;
            Log(LogCategory::Device, 1, "Inventory");
            driver.StartRequest(GloryMsg::Inventory);
            GloryWait(driver, true, hooks);
            return;
        }
        case 2:
            r.replenish_open = false;
            driver.StartRequest(GloryMsg::Replenish);
            GloryWait(driver, true, hooks);
            return;
        case 3:
            driver.StartRequest(GloryMsg::Collect);
            GloryWait(driver, true, hooks);
            return;
        case 4:
        case 5:
            r.unlock_rcw = code == 5;
            driver.StartRequest(GloryMsg::Unlock);
            GloryWait(driver, true, hooks);
            return;
        case 6:
            GloryEndDay(driver, hooks);
            return;
        case 7: {
            std::optional<double> amount = hooks.amount;
            if (!hooks.amount) {
                CashAmountPrompt prompt;
                prompt.title = "Partial Return";
                prompt.label = "How much money do you want to withdraw ?";
                amount = RunCashAmountPrompt(prompt);
            }
            if (!amount || *amount <= 0) return;
            r.amount_cents = CashCents(*amount);
            driver.StartRequest(GloryMsg::Return);
            GloryWait(driver, true, hooks);
            return;
        }
        case 8:
            ShowGloryHistory();
            return;
        case 9: {
            static constexpr CashChoice kModes[] = {{"Reset", 0}, {"Reboot", 2}};
            std::optional<int> mode = hooks.choice;
            if (!hooks.choice) {
                CashListChooser chooser;
                chooser.title = "Choose Mode";
                chooser.choices = kModes;
                mode = RunCashListChooser(chooser);
            }
            if (!mode) return;
            r.options_mode = *mode;
            driver.StartRequest(GloryMsg::Options);
            GloryWait(driver, false, hooks);
            return;
        }
        case 10: {
            std::optional<double> value = hooks.amount;
            if (!hooks.amount) {
                CashAmountPrompt prompt;
                prompt.title = "Exchange Operation";
                prompt.window = {1, 5, 60, 13};
                prompt.label = "Do you want to specify in which denominations you want exchange the value?";
                prompt.caption = "Value to Exchange";
                prompt.field = {1, 6, 35, 0};
                prompt.ok = {49, 6, 10, 6};
                prompt.cancel = {38, 6, 10, 6};
                value = RunCashAmountPrompt(prompt);
            }
            r.amount_cents = value && *value > 0 ? CashCents(*value) : 0;
            if (r.amount_cents <= 0) return;
            const bool ok =
                hooks.denominations ? hooks.denominations() : ChooseGloryDenominations(driver, false);
            if (!ok) {
                r.amount_cents = 0;
                return;
            }
            r.exchange_mode = 0;
            driver.StartRequest(GloryMsg::Exchange);
            if (hooks.wait)
                (void)hooks.wait();
            else
                ShowExchangeWait(driver);
            return;
        }
        case 11: {
            const std::optional<int> mode =
                hooks.choice ? hooks.choice
                             : TwoChoices("Choose Watermark Mode", "Read Watermark", "Set Watermark");
            s.watermark_mode = mode.value_or(-1);
            if (s.watermark_mode == 1) {
                driver.StartRequest(GloryMsg::GetWatermark);
            } else if (s.watermark_mode == 2) {
                const bool ok =
                    hooks.denominations ? hooks.denominations() : ChooseGloryDenominations(driver, false);
                if (!ok) {
                    s.watermark_mode = -1;
                    s.watermark.Clear();
                    return;
                }
                driver.StartRequest(GloryMsg::SetWatermark);
            } else {
                return;
            }
            GloryWait(driver, false, hooks);
            return;
        }
        case 12:
            s.levelling = true;
            s.clear_totals = true;
            r.inventory_kind = 5;
            driver.StartRequest(GloryMsg::Inventory);
            GloryWait(driver, false, hooks);
            return;
        case 13:
            driver.StartRequest(GloryMsg::Status);
            GloryWait(driver, false, hooks);
            return;
        case 14: {
            // "Get Fund" is the right-hand button (mode 2), "Set Fund" the left (mode 1).
            const std::optional<int> button =
                hooks.choice ? hooks.choice : TwoChoices("Choose Mode", "Get Fund", "Set Fund");
            s.fund_mode = !button ? -1 : *button == 1 ? 2 : 1;
            if (s.fund_mode == 2) {
                driver.StartRequest(GloryMsg::GetFund);
            } else if (s.fund_mode == 1) {
                const bool ok =
                    hooks.denominations ? hooks.denominations() : ChooseGloryDenominations(driver, false);
                if (!ok) {
                    s.fund_mode = -1;
                    s.fund.Clear();
                    return;
                }
                driver.StartRequest(GloryMsg::SetFund);
            } else {
                return;
            }
            GloryWait(driver, false, hooks);
            return;
        }
        default:
            return;
    }
}

void GloryOperatorMenu(GloryDriver& driver) {
    GloryDriver* const d = &driver;
    auto press = [d](int code) { return [d, code] { RunGloryMenuButton(*d, code, {}); }; };
    const CashMenuButton buttons[] = {
        {1, "Inventory", 2, 3, kInventory, nullptr, press(1)},
        {2, "Replenish", 2, 14, kReplenish, "Replenish", press(2)},
        {3, "Collect All Coins \\&\\Notes", 20, 14, kCollectAll, "Collect All Coins/Notes", press(3)},
        {4, "RBW Unlock", 20, 25, kRbwUnlock, "RBW Unlock", press(4)},
        {5, "RCW Unlock", 2, 25, kRcwUnlock, "RCW Unlock", press(5)},
        {6, "End Day", 2, 36, 0, nullptr, press(6)},
        {7, "Partial\\Withdrawal", 38, 14, kWithdrawal, "Partial Withdrawl", press(7)},
        {8, "Operation\\History", 38, 46, kHistory, "Operation History", press(8)},
        {9, "Options", 20, 46, kOptions, "Options", press(9)},
        {10, "Exchange\\Denomination", 38, 25, kExchange, "Change Denomination", press(10)},
        {11, "Watermark", 20, 3, kWatermark, nullptr, press(11)},
        {12, "Leveling Fund", 20, 36, 0, nullptr, press(12)},
        {13, "Status", 2, 46, 0, nullptr, press(13)},
        {14, "Fund", 38, 3, kFund, nullptr, press(14)},
    };
    CashButtonMenu menu;
    menu.title = "Glory";
    menu.buttons = buttons;
    RunCashButtonMenu(menu);
}

void GloryDriver::OperatorMenu() { GloryOperatorMenu(*this); }

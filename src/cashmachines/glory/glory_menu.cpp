/*
 * Takes an operator's button press to a request on the Glory driver and keeps the operator waiting
 * until that request is over. RunGloryMenuButton picks the operation; a dialog supplies its choice
 * or amount, a Request call on the driver records it and starts the message, and GloryWait then
 * watches a flag in the driver's state. Operations that carry denomination counts go through
 * PrepareCounts, ChooseCounts and SendCounts in that order, because the dialog and the send both
 * depend on what PrepareCounts recorded. Where a GloryMenuHooks member is set, its answer replaces
 * the matching window.
 */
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
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kMoneyField = 4;
constexpr const char* kNoAccess = "User has no access to execute this function!";

// Access operation codes of the menu.
enum GloryAccess : int {
    // kEndDay is not in the End Day row of the menu, which passes 0; GloryEndDay checks it itself,
    // and ChooseGloryEndDayMode then checks one of the three mode codes.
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

// An empty result is normal: the mode dialog then starts on 0, and RememberMode starts from a
// blank record.
std::optional<TypedParamRecord> ModeRecord() {
    const Table* params = Table::Lookup(TypedParamRecord::kTableName);
    if (!params) return std::nullopt;
    return params->GetWhere<TypedParamRecord>({{"param_type", kModeType}, {"code", kModeCode}});
}

void RememberMode(int mode) {
    Table* params = Table::Lookup(TypedParamRecord::kTableName);
    if (!params) return;
    // Starting from the stored record keeps its other fields as they were. The two key fields are
    // written again below because a blank record does not have them yet.
    TypedParamRecord record = ModeRecord().value_or(TypedParamRecord{});
    SetFixedText(record.param_type, kModeType);
    SetFixedText(record.code, kModeCode);
    // The mode number lives in reserved1, the field from which ChooseGloryEndDayMode takes its
    // first selection the next time.
    record.reserved1 = mode;
    (void)params->Put(&record, true);
    (void)params->Save();
}

// A window of two choices and Cancel (watermark and fund modes): 1, 2, or nullopt.
std::optional<int> TwoChoices(const char* title, const char* right, const char* left) {
    Window window(5, 5, 36, 20, Translate(title));
    // The right-hand button reports 1 and the left-hand one 2, against reading order. The callers
    // compare with these numbers, so swapping them would turn a read into a set.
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
        // A pending toolbar command closes the window just as Cancel does and leaves chosen empty.
        // It is tested after the two choices, so a choice made in the same pass still counts.
        if (code == 3 || PendingToolbarCommand != kToolbarNone) break;
    }
    window.hide();
    return chosen;
}

}  // namespace

// ---- The dialogs ----

std::optional<int> ChooseGloryEndDayMode(const GloryMenuHooks& hooks) {
    // The numbers are the modes sent to the driver and also the indexes into kAccess below, so the
    // two lists have to stay in step.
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
    if (!mode) return std::nullopt;
    constexpr int kAccess[] = {kEndDayMode0, kEndDayMode1, kEndDayMode2};
    // This has to come before the lookup in kAccess, which has entries for 0 to 2. A mode of 3,
    // for example, ends here without a warning and without being remembered.
    if (*mode < 0 || *mode > 2) return std::nullopt;
    // Being allowed to run End Day is not enough; mode 1, for example, also needs access 217. A
    // refusal returns before RememberMode, so a refused mode never replaces the one remembered.
    if (!Allowed(hooks, kAccess[*mode])) {
        Log(LogCategory::Device, 1, "End Day mode %d refused to employee %d", *mode, CurrentEmployee());
        Refuse();
        return std::nullopt;
    }
    RememberMode(*mode);
    return mode;
}

// Both checks and the dialog come before the driver is touched, so a refusal or Cancel leaves the
// request's inputs as they were. The wait that follows offers no abort.
void GloryEndDay(GloryDriver& driver, const GloryMenuHooks& hooks) {
    if (!Allowed(hooks, kEndDay)) {
        Refuse();
        return;
    }
    Log(LogCategory::Device, 1, "End Day");
    const std::optional<int> mode = ChooseGloryEndDayMode(hooks);
    if (!mode) return;
    driver.RequestEndDay(*mode);
    GloryWait(driver, false, hooks);
}

bool GloryWait(GloryDriver& driver, bool allow_abort, const GloryMenuHooks& hooks) {
    // The flag goes up before the box runs, because the box's condition takes a lowered flag for
    // the end of the operation and would be met at once.
    driver.OpenWait();
    // A hook's answer is returned as it is: false from it does not abandon the operation, as false
    // from the box does below.
    if (hooks.wait) return hooks.wait();
    CashWaitBox box;
    box.text = "Please Wait...";
    box.allow_abort = allow_abort;
    const bool over = RunCashWaitBox(box, [&] { return !driver.State().wait_dialog_open; });
    if (!over) driver.AbandonOperation();
    return over;
}

namespace {

void ShowExchangeWait(GloryDriver& driver) {
    // The loop below ends when this flag is down, so it has to be raised first. It is a separate
    // flag from the one GloryWait watches.
    driver.OpenExchangeWait();
    Window window(1, 5, 47, 20, Translate("Exchange Operation"));
    Button cancel(&window, 36, 13, 10, 6, Translate("Cancel"), 1, 767, 0);
    Label first(&window, 2, 2, Translate("Wait until the Exchange Operation is over...."), 3, 255, 0, 0);
    Label second(&window, 2, 6, Translate("If you want to cancel the operation press Cancel Button"), 3, 255,
                 0, 0);
    Edit inserted(&window, 2, 13, 31, "", kMoneyField, false, 0, Translate("Amount Inserted"), 0, 31, false,
                  0);
    window.Center(false);
    UserTaskGuard user_task(100);
    int64_t start = MonotonicMillis();
    for (;;) {
        const int code = Window::DoEvents(&window, 1, 0, 0);
        // The step reads the machine's count while the exchange runs.
        inserted.SetDouble(driver.State().amount_inserted);
        // The end of the exchange is tested before the time limit and the Cancel button, so an
        // exchange that finished during this pass is neither abandoned nor cancelled.
        if (!driver.State().exchange_window_open) break;
        // Abandoning resets the driver's own states, while the Cancel button below sends the
        // machine a cancel message.
        if (MonotonicMillis() - start > kCashWaitAbortMs) {
            if (Confirm(Translate("Operation is taking too long. Do you wish to abort?"), nullptr)) {
                driver.AbandonOperation();
                break;
            }
            // Answering no starts the period again; otherwise the question would come back on the
            // next pass of the loop.
            start = MonotonicMillis();
        }
        if (code == 1) {
            // The window closes as soon as the cancel is started and does not wait for the
            // machine's answer.
            driver.CancelExchange();
            break;
        }
    }
    window.hide();
}

// The buttons of the menu, by the code each reports.
enum class GloryMenuButton : int {
    Inventory = 1,
    Replenish = 2,
    CollectAll = 3,
    RbwUnlock = 4,
    RcwUnlock = 5,
    EndDay = 6,
    PartialWithdrawal = 7,
    History = 8,
    Options = 9,
    Exchange = 10,
    Watermark = 11,
    LevellingFund = 12,
    Status = 13,
    Fund = 14,
};

// The denomination dialog of a request that carries counts; false (nothing prepared) on Cancel.
bool ChooseCounts(GloryDriver& driver, const GloryMenuHooks& hooks) {
    const bool ok = hooks.denominations ? hooks.denominations() : ChooseGloryDenominations(driver, false);
    // Undoes what PrepareCounts recorded. A watermark mode of 2 left behind, for instance, would
    // make the next exchange open its denomination dialog without a target or limits.
    if (!ok) driver.DropCounts();
    return ok;
}

void PressInventory(GloryDriver& driver, const GloryMenuHooks& hooks) {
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
    // Cancel leaves kind empty, which reads as -1 here and ends like a number below 1. This works
    // because the kinds are counted from 1.
    if (kind.value_or(-1) < 1) return;
    driver.RequestInventory(*kind);
    GloryWait(driver, true, hooks);
}

void PressPartialWithdrawal(GloryDriver& driver, const GloryMenuHooks& hooks) {
    std::optional<double> amount = hooks.amount;
    if (!hooks.amount) {
        CashAmountPrompt prompt;
        prompt.title = "Partial Return";
        prompt.label = "How much money do you want to withdraw ?";
        amount = RunCashAmountPrompt(prompt);
    }
    // Cancel, zero and negative amounts stop here, before the driver's request amount is changed.
    if (!amount || *amount <= 0) return;
    driver.RequestPartialReturn(CashCents(*amount));
    GloryWait(driver, true, hooks);
}

void PressOptions(GloryDriver& driver, const GloryMenuHooks& hooks) {
    static constexpr CashChoice kModes[] = {{"Reset", 0}, {"Reboot", 2}};
    std::optional<int> mode = hooks.choice;
    if (!hooks.choice) {
        CashListChooser chooser;
        chooser.title = "Choose Mode";
        chooser.choices = kModes;
        mode = RunCashListChooser(chooser);
    }
    // Reset is mode 0, so the test is whether a choice was made at all, not whether the number is
    // positive as in PressInventory.
    if (!mode) return;
    driver.RequestOptions(*mode);
    GloryWait(driver, false, hooks);
}

void PressExchange(GloryDriver& driver, const GloryMenuHooks& hooks) {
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
    // Cancel, zero and a negative value all become 0, which the test after PrepareCounts turns
    // into an early return.
    const int32_t cents = value && *value > 0 ? CashCents(*value) : 0;
    // Called even with 0, so that the amount of an earlier request does not stay behind when the
    // operator cancels.
    driver.PrepareCounts(GloryDriver::Counts::Exchange, cents);
    // The amount is tested first, so the denomination dialog does not open without a value to
    // reach.
    if (cents <= 0 || !ChooseCounts(driver, hooks)) return;
    driver.SendCounts();
    // The exchange does not use GloryWait: its window follows its own flag, shows the money
    // inserted so far and has a Cancel button that reaches the machine.
    if (hooks.wait)
        (void)hooks.wait();
    else
        ShowExchangeWait(driver);
}

void PressWatermark(GloryDriver& driver, const GloryMenuHooks& hooks) {
    const std::optional<int> mode =
        hooks.choice ? hooks.choice : TwoChoices("Choose Watermark Mode", "Read Watermark", "Set Watermark");
    // An empty optional is equal to neither 1 nor 2, so Cancel falls through to the last branch
    // and returns without a wait.
    if (mode == 1) {
        driver.RequestReadWatermark();
    } else if (mode == 2) {
        // This sets the driver to the set mode, which the denomination dialog reads to drop its
        // target and limits, so it must come before ChooseCounts.
        driver.PrepareCounts(GloryDriver::Counts::SetWatermark);
        if (!ChooseCounts(driver, hooks)) return;
        driver.SendCounts();
    } else {
        return;
    }
    GloryWait(driver, false, hooks);
}

void PressFund(GloryDriver& driver, const GloryMenuHooks& hooks) {
    // "Get Fund" is the right-hand button (1), "Set Fund" the left (2).
    const std::optional<int> button =
        hooks.choice ? hooks.choice : TwoChoices("Choose Mode", "Get Fund", "Set Fund");
    // The button's number is not the driver's fund mode, and the two run crosswise: button 1 leads
    // to fund mode 2 (read), button 2 to fund mode 1 (set).
    if (button == 1) {
        driver.RequestReadFund();
    } else if (button == 2) {
        driver.PrepareCounts(GloryDriver::Counts::SetFund);
        if (!ChooseCounts(driver, hooks)) return;
        driver.SendCounts();
    } else {
        return;
    }
    GloryWait(driver, false, hooks);
}

}  // namespace

// A code outside 1 to 14 matches no case and does nothing. Apart from End Day, no access is
// checked on this path; the access codes are given in the rows of GloryOperatorMenu.
void RunGloryMenuButton(GloryDriver& driver, int code, const GloryMenuHooks& hooks) {
    switch (static_cast<GloryMenuButton>(code)) {
        case GloryMenuButton::Inventory:
            PressInventory(driver, hooks);
            return;
        case GloryMenuButton::Replenish:
            driver.RequestReplenish();
            GloryWait(driver, true, hooks);
            return;
        case GloryMenuButton::CollectAll:
            driver.RequestCollect();
            GloryWait(driver, true, hooks);
            return;
        case GloryMenuButton::RbwUnlock:
        case GloryMenuButton::RcwUnlock:
            // Both unlock buttons share this call: code 5 passes true and code 4 false.
            driver.RequestUnlock(code == static_cast<int>(GloryMenuButton::RcwUnlock));
            GloryWait(driver, true, hooks);
            return;
        case GloryMenuButton::EndDay:
            GloryEndDay(driver, hooks);
            return;
        case GloryMenuButton::PartialWithdrawal:
            PressPartialWithdrawal(driver, hooks);
            return;
        case GloryMenuButton::History:
            ShowGloryHistory();
            return;
        case GloryMenuButton::Options:
            PressOptions(driver, hooks);
            return;
        case GloryMenuButton::Exchange:
            PressExchange(driver, hooks);
            return;
        case GloryMenuButton::Watermark:
            PressWatermark(driver, hooks);
            return;
        case GloryMenuButton::LevellingFund:
            // Levelling reaches the driver as an inventory of fund differences, and its wait
            // offers no abort.
            driver.RequestLevelling();
            GloryWait(driver, false, hooks);
            return;
        case GloryMenuButton::Status:
            driver.RequestStatus();
            GloryWait(driver, false, hooks);
            return;
        case GloryMenuButton::Fund:
            PressFund(driver, hooks);
            return;
    }
}

void GloryOperatorMenu(GloryDriver& driver) {
    // The row lambda copies this pointer into each button's action, so the driver has to outlive
    // the menu.
    GloryDriver* const d = &driver;
    using B = GloryMenuButton;
    // One row per button: its caption and place, the access it needs and the line it logs.
    auto row = [d](B button, const char* caption, int left, int top, int access, const char* log) {
        // The action holds the pointer and the button by value, since both are used long after row
        // has returned. The empty braces are hooks with nothing set, so the real dialogs and waits
        // open.
        return CashMenuButton{static_cast<int>(button), caption, left, top, access, log, [d, button] {
                                  RunGloryMenuButton(*d, static_cast<int>(button), {});
                              }};
    };
    const CashMenuButton buttons[] = {
        row(B::Inventory, "Inventory", 2, 3, kInventory, nullptr),
        row(B::Replenish, "Replenish", 2, 14, kReplenish, "Replenish"),
        row(B::CollectAll, "Collect All Coins \\&\\Notes", 20, 14, kCollectAll, "Collect All Coins/Notes"),
        row(B::RbwUnlock, "RBW Unlock", 20, 25, kRbwUnlock, "RBW Unlock"),
        row(B::RcwUnlock, "RCW Unlock", 2, 25, kRcwUnlock, "RCW Unlock"),
        row(B::EndDay, "End Day", 2, 36, 0, nullptr),
        row(B::PartialWithdrawal, "Partial\\Withdrawal", 38, 14, kWithdrawal, "Partial Withdrawl"),
        row(B::History, "Operation\\History", 38, 46, kHistory, "Operation History"),
        row(B::Options, "Options", 20, 46, kOptions, "Options"),
        row(B::Exchange, "Exchange\\Denomination", 38, 25, kExchange, "Change Denomination"),
        row(B::Watermark, "Watermark", 20, 3, kWatermark, nullptr),
        row(B::LevellingFund, "Leveling Fund", 20, 36, 0, nullptr),
        row(B::Status, "Status", 2, 46, 0, nullptr),
        row(B::Fund, "Fund", 38, 3, kFund, nullptr),
    };
    CashButtonMenu menu;
    menu.title = "Glory";
    menu.buttons = buttons;
    RunCashButtonMenu(menu);
}

void GloryDriver::OperatorMenu() { GloryOperatorMenu(*this); }

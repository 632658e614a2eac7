// What a person sees of the SafePay: its settings, the payment window of a sale, the operator
// menu with its choices and waits, the inventory and replenish windows and the replenish report.
// The windows only set requests on the driver and read it; the message layer does the work while
// they wait (their loops run the scheduler, and with it the driver's poll).
#include <array>
#include <memory>
#include <optional>

#include "cashmachines/dialogs/cash_choosers.h"
#include "cashmachines/dialogs/cash_sale_window.h"
#include "cashmachines/dialogs/cash_wait_box.h"
#include "cashmachines/dialogs/denomination_grid.h"
#include "cashmachines/dialogs/denomination_report.h"
#include "cashmachines/safepay/safepay_driver.h"
#include "data/access/current_employee.h"
#include "devices/drivers_process/device_drivers.h"
#include "devices/framework/device_registry.h"
#include "devices/settings/settings_form.h"
#include "documents/jobs/print_job.h"
#include "drivers/printers/system_printer.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/label.h"
#include "ui/dialogs/wait_box.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr std::array<SettingRow, 2> kSafePayRows = {{
    {"NAME", "Name", SettingKind::Text, 127, "SafePay"},
    {"AUTO_REFUND", "Automatic Refund\aTPA", SettingKind::Check, 1, "0"},
}};
constexpr SettingsForm kSafePayForm("SafePay", kSafePayRows);

// The factory ignores its argument; each call hands the caller a new machine that it owns.
std::unique_ptr<Device> CreateSafePay(uint32_t) { return std::make_unique<SafePayMachine>(); }

// These codes identify the buttons in OperatorMenu; the work itself is in the lambda beside each
// one. The values have a gap at 3, so they cannot be taken as positions.
enum MenuCode {
    kCover = 1,
    kReplenish = 2,
    kCassette = 4,
    kDump = 5,
    kWithdrawal = 6,
    kInventory = 7,
    kHealth = 8,
    kExchange = 9
};

constexpr CashChoice kCassettes[] = {{"Cassette 0", 0}, {"Cassette 1", 1}};
// The number beside a text is the mode and not its place in the list: the fifth entry carries 9.
constexpr CashChoice kDumpModes[] = {
    {"The immediate recycle storage of notes is emptied.", 0},
    {"Dump/claim notes down/up to a pre-configured note distribution (base level).", 1},
    {"Dump/claim notes down/up to a pre-configured note distribution (work level).", 2},
    {"Dump/claim notes aiming for a pre-configured amount on immediate recycle storage.", 3},
    {"Manual execution of recycle storage housekeeping procedure.", 9},
};

const DenominationReport kInventoryReport{};
const DenominationReport kReplenishReport{
    "End Replenish Relatory", "Coin\tQnt. Inserted",      "Bill\tQnt. Inserted",       "Total Coin Inserted",
    "Total Bill Inserted",    "Total Inventory Inserted", "SafePay Replenish Relatory"};

// The value of an exchange, or nullopt on Cancel.
std::optional<double> ExchangeValueDialog() {
    CashAmountPrompt prompt;
    prompt.title = "Exchange Operation";
    prompt.window = {1, 5, 44, 8};
    prompt.caption = "Value to Exchange";
    prompt.field = {1, 1, 20, 0};
    prompt.ok = {33, 1, 10, 6};
    prompt.cancel = {22, 1, 10, 6};
    return RunCashAmountPrompt(prompt);
}

// The counts of each denomination that make up the value, or nullopt on Cancel.
std::optional<DenominationList> DenominationDialog(int32_t cents) {
    // The cents passed in are the target of the EqualsTarget rule, so the counts chosen have to
    // add up to the value typed before.
    DenominationGrid grid;
    grid.window = {1, 1, 58, 40};
    grid.columns = 3;
    return RunDenominationGrid(grid, DenominationCounts(SafePayMachine::ExchangeDenominations(), false,
                                                        DenominationOkRule::EqualsTarget, cents));
}

std::optional<int> ChooseCassetteDialog() {
    CashListChooser chooser;
    chooser.title = "Choose Cassette";
    chooser.window = {5, 5, 25, 20};
    chooser.list = {1, 1, 23, 10};
    chooser.ok = {14, 13, 10, 6};
    chooser.cancel = {1, 13, 10, 6};
    chooser.choices = kCassettes;
    return RunCashListChooser(chooser);
}

std::optional<int> ChooseDumpModeDialog() {
    CashListChooser chooser;
    chooser.title = "Choose Dump Mode";
    chooser.window = {0, 10, 63, 20};
    chooser.list = {0, 1, 63, 12};
    chooser.ok = {53, 14, 10, 6};
    chooser.cancel = {41, 14, 10, 6};
    chooser.choices = kDumpModes;
    return RunCashListChooser(chooser);
}

std::optional<double> WithdrawalDialog() {
    CashAmountPrompt prompt;
    prompt.title = "Withdrawal";
    prompt.label = "How much money do you want to withdraw ?";
    return RunCashAmountPrompt(prompt);
}

}  // namespace

const DeviceType kSafePayType{
    SafePayMachine::kTypeId, "SafePay", CreateSafePay, nullptr, nullptr, 0, 1, 81, 99, &kSafePayForm};

// The first lambda keeps the window alive while the layer is busy or a session is still pending,
// so a session that was asked for while the layer is Idle counts too. The second works the figures
// out afresh from the link's deposit counter. Without a screen the method returns at once and the
// sale goes on without a window.
void SafePayMachine::RunPaymentWindow() {
    if (headless_) return;
    RunCashSaleWindow(
        Translate("SafePay Payment"), [this] { return layer_ != Layer::Idle || session_pending_; },
        [this] {
            CashSaleFigures figures;
            // The link's counter is unsigned, so it is made signed before it is compared and
            // subtracted. With 1250 requested and 2000 deposited the change is 750 cents; with
            // 1000 deposited the change keeps its default.
            const int32_t deposited = static_cast<int32_t>(link_.deposited);
            figures.total = CentsToMoney(requested_);
            figures.inserted = CentsToMoney(deposited);
            if (deposited > requested_) figures.change = CentsToMoney(deposited - requested_);
            return figures;
        },
        true, 100);
}

// Raises wait_flag_ and holds the caller until the flag drops, which happens in the driver's poll
// while the window loops run. Headless, the flag is still raised but control returns at once, so
// the caller must not take the return as the end of the operation.
void SafePayMachine::RunWait(bool exchange) {
    wait_flag_ = true;
    if (headless_) return;
    if (!exchange) {
        CashWaitBox box;
        box.title = "Message\aTPA";
        box.text = "Please Wait...";
        box.allow_abort = true;
        // The lambda reports that the wait is over once the flag has dropped. A false result means
        // the box ended before that, and the layer is then sent to Idle.
        if (!RunCashWaitBox(box, [this] { return !wait_flag_; })) AbortWait();
        return;
    }
    Window window(1, 5, 47, 20, Translate("Exchange Operation"));
    Label wait(&window, 2, 2, Translate("Wait until the Exchange Operation is over...."), 2, 255, 0, 0);
    Label how(&window, 2, 6, Translate("If you want to cancel the operation press Cancel Button"), 2, 255, 0,
              0);
    Button cancel(&window, 36, 13, 10, 6, Translate("Cancel"), 1, 767, 0);
    window.Center(false);
    UserTaskGuard user_task(100);
    // The offer is handed AbortWait as its action, so the loop below has nothing to undo when
    // Aborted() turns true; it just leaves.
    AbortOffer abort(kCashWaitAbortMs, [this] { AbortWait(); });
    while (wait_flag_ && PendingToolbarCommand == kToolbarNone) {
        const int code = Window::DoEvents(&window, 0, 0, 100);
        // DoEvents can run the poll that finishes the exchange. Testing the flag again before the
        // button code keeps a Cancel pressed in that same pass from sending a finished session to
        // Close.
        if (!wait_flag_) break;
        if (code == 1) {
            // Once the machine holds the money, Cancel gives a warning and the wait goes on.
            // CancelExchange makes the same test, so a caller that skips this one is still
            // refused.
            if (machine_holds_money_) {
                QueueWarning(Translate(
                    "The machine already holds the money: the exchange can no longer be cancelled."));
                continue;
            }
            CancelExchange();
            break;
        }
        if (abort.Aborted()) break;
    }
    window.hide();
}

void SafePayMachine::OperatorMenu() {
    // The operator is noted when the menu opens, before a button can start a session.
    operator_ = CurrentEmployee();
    // Each action sets its request and waits while the layer works; a cancelled choice starts nothing.
    const CashMenuButton buttons[] = {
        {kCover, "Open\\Cover", 2, 2, 0, nullptr, [this] { StartReleaseCover(); }},
        {kCassette, "Release\\Cassette", 20, 2, 0, nullptr,
         [this] {
             if (const std::optional<int> cassette = ChooseCassetteDialog()) StartReleaseCassette(*cassette);
         }},
        {kHealth, "Check\\Health Text", 38, 2, 0, nullptr, [this] { StartHealthText(); }},
        {kReplenish, "Replenish", 2, 14, 0, nullptr, [this] { StartReplenish(); }},
        {kDump, "Dump", 20, 14, 0, nullptr,
         [this] {
             if (const std::optional<int> mode = ChooseDumpModeDialog()) StartDump(*mode);
         }},
        {kWithdrawal, "Withdrawal", 38, 14, 0, nullptr,
         [this] {
             if (const std::optional<double> amount = WithdrawalDialog()) StartWithdrawal(*amount);
         }},
        {kInventory, "Inventory", 2, 26, 0, nullptr, [this] { StartInventory(); }},
        {kExchange, "Exchange", 20, 26, 0, nullptr,
         [this] {
             // Both dialogs come before StartExchange, so Cancel in either one leaves no request
             // behind. The amount is turned into cents by CashCents here and again in
             // StartExchange, so the target of the grid and the requested amount are rounded
             // alike.
             const std::optional<double> value = ExchangeValueDialog();
             if (!value) return;
             const std::optional<DenominationList> chosen = DenominationDialog(CashCents(*value));
             if (!chosen) return;
             StartExchange(*value, *chosen);
         }},
    };
    CashButtonMenu menu;
    menu.title = "SafePay";
    menu.window = {5, 10, 55, 36};
    menu.buttons = buttons;
    menu.enabled = !offline_;
    RunCashButtonMenu(menu);
}

// The pattern of the Start methods: store the request, begin the session, then wait. The request
// has to be in place before BeginSession, because the layer works from these fields once the
// session runs.
void SafePayMachine::StartReleaseCover() {
    release_cover_ = true;
    Log(LogCategory::Device, 1, "SafePay: Release Unit Cover");
    BeginSession();
    RunWait(false);
}

void SafePayMachine::StartReleaseCassette(int cassette) {
    // Cassette 0 is a real choice, so the number alone cannot say that a release is wanted; the
    // flag beside it does.
    cassette_ = cassette;
    release_cassette_ = true;
    Log(LogCategory::Device, 1, "SafePay: Release Cassette");
    BeginSession();
    RunWait(false);
}

void SafePayMachine::StartReplenish() {
    replenish_ = true;
    trans_type_ = static_cast<uint8_t>(TransType::Replenish);
    // Setting the last status read to now makes the time elapsed since then start from zero with
    // this replenish.
    last_status_read_ = GetTicks();
    Log(LogCategory::Device, 1, "SafePay: Replenish");
    BeginSession();
    RunWait(false);
}

void SafePayMachine::StartDump(int mode) {
    // No flag goes with the mode: dump_mode_ alone carries the request, and 0 is a mode like the
    // others.
    dump_mode_ = mode;
    Log(LogCategory::Device, 1, "SafePay: Dump");
    BeginSession();
    RunWait(false);
}

void SafePayMachine::StartWithdrawal(double amount) {
    // requested_ is shared with the payment window and the exchange, so a withdrawal overwrites
    // the amount they used.
    requested_ = CashCents(amount);
    withdrawal_ = true;
    trans_type_ = static_cast<uint8_t>(TransType::Sale);
    Log(LogCategory::Device, 1, "SafePay: Withdrawal");
    BeginSession();
    RunWait(false);
}

void SafePayMachine::StartInventory() {
    inventory_ = true;
    // ShowInventory reads this same list, so it is emptied before the session; otherwise counts
    // from an earlier inventory could still be in it.
    link_.inventory.Clear();
    Log(LogCategory::Device, 1, "SafePay: Inventory");
    BeginSession();
    RunWait(false);
}

void SafePayMachine::StartHealthText() {
    // Two flags are needed: health_text_ is the request to the layer, while the one in the link
    // has the text shown when the reply comes.
    health_text_ = true;
    link_.health_text_asked = true;
    Log(LogCategory::Device, 1, "SafePay: Check Health Text");
    BeginSession();
    RunWait(false);
}

// Takes the amount and the denominations that make it up; the mix goes to the layer as text in
// ascending order. RunWait(true) picks the window with its own Cancel button instead of the plain
// wait box.
void SafePayMachine::StartExchange(double amount, const DenominationList& chosen) {
    requested_ = CashCents(amount);
    dispense_mix_.Append(chosen.MixText(MixOrder::Ascending));
    exchange_ = true;
    trans_type_ = static_cast<uint8_t>(TransType::Exchange);
    Log(LogCategory::Device, 1, "SafePay: Exchange Operation");
    BeginSession();
    RunWait(true);
}

// Cancelling goes through the Close layer so that the session is closed, and does nothing once the
// machine holds money.
void SafePayMachine::CancelExchange() {
    if (machine_holds_money_) return;
    SetLayer(Layer::Close);
}

// Unlike CancelExchange, this goes straight to Idle, without the Close layer and whether or not
// money is held.
void SafePayMachine::AbortWait() { SetLayer(Layer::Idle); }

// The report is posted as an idle call because it blocks until it is closed, which must not happen
// inside the layer's own step. The lambda captures nothing and works on the device it is given;
// the cast holds because the call is posted under this machine's own id. Shown is marked after the
// report returns. Headless there is nobody to close it, so it is marked at once.
void SafePayMachine::ShowInventory() {
    if (headless_) {
        inventory_shown_ = true;
        return;
    }
    PostDriverIdleCall(InstanceId(), [](Device& device) {
        auto& machine = static_cast<SafePayMachine&>(device);
        DriverCallGuard guard;
        ShowDenominationReport(kInventoryReport, machine.link_.inventory);
        machine.MarkInventoryShown();
    });
}

// Asks the operator to end the replenish and passes the answer on through SetReplenishResult, 1
// for OK and 0 for Cancel. Headless, it returns without giving an answer.
void SafePayMachine::ShowReplenish() {
    if (headless_) return;
    PostDriverIdleCall(InstanceId(), [](Device& device) {
        auto& machine = static_cast<SafePayMachine&>(device);
        DriverCallGuard guard;
        Window window(1, 15, 61, 20, Translate("Replenish"));
        Label started(&window, 2, 2,
                      Translate("Replenish started with success! Insert the coins and notes you want!"), 2,
                      255, 0, 0);
        Label finish(&window, 2, 8, Translate("To finish the replenish press OK button"), 2, 255, 0, 0);
        Button ok(&window, 50, 13, 10, 6, Translate("OK"), 1, 511, 28);
        Button cancel(&window, 38, 13, 10, 6, Translate("Cancel"), 0, 767, 0);
        window.Center(false);
        UserTaskGuard user_task(100);
        int answer = -1;
        // Besides a button, a toolbar command or the end of the replenish itself closes the
        // window; answer is then still -1.
        while (answer < 0 && PendingToolbarCommand == kToolbarNone && machine.replenish_) {
            // The machine says when its notes are still being counted.
            ok.SetEnableState((machine.link_.status_bytes[2] & 0x01) == 0);
            const int code = Window::DoEvents(&window, 1, 0, 100);
            // Bit 0 of the general conditions blocks OK: 0x05 & 0x01 is 1, so OK is refused, while
            // 0x04 lets it through. The bit is tested again here because a new status may have
            // arrived during DoEvents, after the button was enabled.
            if (code == 1 && (machine.link_.status_bytes[2] & 0x01) == 0) answer = 1;
            if (code == 0) answer = 0;
        }
        window.hide();
        // A window closed without an answer counts as Cancel: -1 becomes 0.
        machine.SetReplenishResult(answer < 0 ? 0 : answer);
    });
}

// Works like ShowInventory, but on the replenish counts and with their own mark, set once the
// report has been closed.
void SafePayMachine::ShowReplenishEnd() {
    if (headless_) {
        replenish_end_shown_ = true;
        return;
    }
    PostDriverIdleCall(InstanceId(), [](Device& device) {
        auto& machine = static_cast<SafePayMachine&>(device);
        DriverCallGuard guard;
        ShowDenominationReport(kReplenishReport, machine.link_.replenish);
        machine.MarkReplenishEndShown();
    });
}

// Uses the same texts and the same list as the report on screen, so paper and screen agree as long
// as link_.replenish has not changed in between.
void SafePayMachine::PrintReplenishReport() const {
    PrintJob job;
    job.SetTitle(Translate(kReplenishReport.print_heading));
    BuildDenominationPrintout(kReplenishReport, link_.replenish, job);
    job.Send(GetSystemPrinter());
}

/*
 * Drives a cash machine over a device link and ties its transactions to the sale window, error
 * questions and level warnings. Poll moves everything: bytes from input 0 go into link_, whole
 * messages from there to messages_, and their events to transactions_, which holds the state and
 * the running request. Sale and Payment restart the transactions, set the operator and file a
 * request before the sale window opens. Errors and level warnings come back as callbacks, and
 * their dialogs are posted as idle calls instead of being opened inside the callback.
 */
#include "cashmachines/cashguard/cashguard_driver.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "cashday/cashiers/cashiers.h"
#include "cashmachines/dialogs/cash_sale_window.h"
#include "data/access/current_employee.h"
#include "devices/config/device_config.h"
#include "devices/drivers_process/device_drivers.h"
#include "devices/framework/device_registry.h"
#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "documents/jobs/print_job.h"
#include "foundation/log/log.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/input/speaker.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// Both limits count GetTicks units, about 91 to the second: 182 / 91 = 2 and 2730 / 91 = 30.
constexpr int64_t kLevelQuietTicks = 182;    // 2 s after the last level message
constexpr int64_t kLevelWindowTicks = 2730;  // the level window closes itself after 30 s
constexpr uint32_t kPrinterBase = 0x01010000;

// The value 0 is also the row's default, and PrintLevels takes it as "do not print".
constexpr SettingChoice kNoPrinter[] = {{"(none)", 0}};

constexpr std::array<SettingRow, 9> kCashGuardRows = {{
    {"NAME", "Name", SettingKind::Text, 30, "CashGuard"},
    {"TIME_OUT", "Timeout (seconds)", SettingKind::Number, 4, "10"},
    {"AUTO_REFUND", "Automatic Refund", SettingKind::Check, 1, "1"},
    {"ALWAYS_LOGGED_IN", "Always logged in", SettingKind::Check, 1, "1"},
    {"", "Translations used by Cash Changer", SettingKind::Label, 0, nullptr},
    {"WORD_FULL", "Full", SettingKind::Text, 18, "FULL"},
    {"WORD_LEFT", "Left", SettingKind::Text, 18, "LEFT"},
    {"WORD_BLOCK", "Block", SettingKind::Text, 18, "BLOCK"},
    {"NOTIFY_PRINTER", "Notify printer for level warnings", SettingKind::Choice, 4, "0", kNoPrinter},
}};
// Index of the NOTIFY_PRINTER row in kCashGuardRows, counted from 0. It must follow when rows are
// added or moved, or ConfigureCashGuard hangs the printer list on another setting.
constexpr int kPrinterRow = 8;
constexpr SettingsForm kCashGuardForm("CashGuard", kCashGuardRows);

std::unique_ptr<Device> CreateCashGuard(uint32_t) { return std::make_unique<CashGuardDriver>(); }

void WriteCashGuardDefaults(DeviceConfig& config) { kCashGuardForm.WriteDefaults(config); }

// The form with the configured printers (messaging printers left out) as the notify choices.
void ConfigureCashGuard(DeviceConfig& config) {
    std::vector<String> names;
    std::vector<SettingChoice> choices(kNoPrinter, kNoPrinter + 1);
    // The choices keep bare pointers into these names. Room for one name per record means
    // push_back does not reallocate, which could move the strings and leave earlier pointers
    // dangling.
    names.reserve(DeviceConfigs().size());
    for (const auto& record : DeviceConfigs()) {
        const uint32_t type = record->GetHex("DEV_ID");
        if ((type & 0xFFFF0000) != kPrinterBase || type == 0x0101000A || type == 0x0101000B) continue;
        names.push_back(record->GetString("NAME"));
        // Only the low half of the id is stored: 0x01010003 becomes 3, and PrintLevels adds
        // kPrinterBase to find the printer again.
        choices.push_back({names.back().CStr(), static_cast<int>(record->InstanceId() & 0xFFFF)});
    }
    // A copy, because the shared table is constant and the printers can differ at each opening.
    // names, choices and rows must all live until Run returns.
    std::array<SettingRow, 9> rows = kCashGuardRows;
    rows[kPrinterRow].choices = choices;
    (void)SettingsForm(kCashGuardForm.Title(), rows).Run(config);
}

}  // namespace

const DeviceType kCashGuardType{CashGuardDriver::kTypeId,
                                "CashGuard",
                                CreateCashGuard,
                                ConfigureCashGuard,
                                WriteCashGuardDefaults,
                                0,
                                1,
                                81,
                                99,
                                &kCashGuardForm};

// The callbacks given to link_ and messages_ reach into messages_ and transactions_, so none of
// them may be called before all three members are built.
CashGuardDriver::CashGuardDriver()
    : link_([this](std::span<const uint8_t> bytes) { Write(bytes); },
            [this](const String& message) { messages_.Receive(message); }),
      messages_(link_, CashGuardEvents{[this](const CashGuardStatus& s) { transactions_.OnStatus(s); },
                                       [this](const CashGuardMessage& m) { transactions_.OnMessage(m); },
                                       [this](const CashGuardPayoutStatus& p) { transactions_.OnPayout(p); },
                                       [this] { transactions_.OnTimeout(); }, [this] { CheckLevels(); }}),
      transactions_(messages_, settings_, [this](const String& text) { AskError(text); }) {
    transactions_.SetOutcomeNote(
        [this](const DeviceMoneyOutcome& outcome) { NoteDeviceOutcome(InstanceId(), outcome); });
}

// Runs before the members are destroyed, so the requests are dropped while link_, messages_ and
// settings_ still exist.
CashGuardDriver::~CashGuardDriver() { transactions_.DropRequests(); }

void CashGuardDriver::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    settings_.timeout_seconds = kCashGuardForm.IntValue(config, "TIME_OUT");
    // A missing, zero or negative timeout becomes 10 seconds, the form's own default.
    if (settings_.timeout_seconds <= 0) settings_.timeout_seconds = 10;
    settings_.always_logged_in = kCashGuardForm.IntValue(config, "ALWAYS_LOGGED_IN") == 1;
    settings_.notify_printer = config.GetInt("NOTIFY_PRINTER");
    // A word left empty in the configuration falls back to the English one.
    auto word = [&](const char* key, const char* fallback) {
        const String& value = config.GetString(key);
        return value.IsEmpty() ? String(fallback) : value;
    };
    settings_.word_left = word("WORD_LEFT", "LEFT");
    settings_.word_full = word("WORD_FULL", "FULL");
    settings_.word_block = word("WORD_BLOCK", "BLOCK");
    messages_.SetTimeoutSeconds(settings_.timeout_seconds);
}

// Without a screen the sale and level windows are skipped and error questions go to this function,
// true meaning restart. An empty function counts as always answering true.
void CashGuardDriver::SetHeadless(std::function<bool(const String&)> answer) {
    headless_ = true;
    headless_answer_ = std::move(answer);
}

void CashGuardDriver::Init() {
    Log(LogCategory::Debug, 1, "Initializing CashGuard driver...");
    // What the machine already sent stays to be read: its first status may tell of money inside.
    transactions_.Restart();
}

// Only cash sale records are taken up. For other kinds the result is false and settled is not
// called.
bool CashGuardDriver::SettleDeviceMoney(const DeviceMoneyRecord& record, DeviceMoneySettled settled) {
    if (record.kind != DeviceMoneyKind::CashSale) return false;
    return transactions_.Settle(std::move(settled));
}

// Closing takes more than one call: unless forced or already closed, it files the request, runs
// one poll and returns false. The caller has to ask again until the state is Close.
bool CashGuardDriver::Close(bool force) {
    if (force || transactions_.GetState() == CashGuardTransactions::State::Close) return true;
    transactions_.CloseRequest();
    Poll();
    return false;
}

void CashGuardDriver::Write(std::span<const uint8_t> bytes) {
    // With nothing connected to input 0 the bytes are dropped without an error.
    if (DeviceLinkEnd* port = Input(0)) port->Write(bytes);
}

void CashGuardDriver::Poll() {
    messages_.Poll();
    if (DeviceLinkEnd* port = Input(0))
        for (int byte = port->ReadByte(); byte >= 0; byte = port->ReadByte())
            link_.OnByte(static_cast<uint8_t>(byte));
    // The empty value tells link_ that the input is drained. It is passed on every poll, even with
    // no port connected.
    link_.OnByte(std::nullopt);
    // Comes after the reading, so that bytes which arrived in this poll are handed on before
    // silence is judged.
    transactions_.CheckSilence();
}

// Looked up afresh for each sale or payment, since the employee may have changed since the last
// one.
void CashGuardDriver::TakeOperator() {
    const int employee = CurrentEmployee();
    transactions_.SetOperator(employee, CashierForSale(employee, ThisTerminal.number));
}

void CashGuardDriver::RunSaleWindow() {
    if (headless_) return;
    RunCashSaleWindow(
        Translate("CashGuard"), [this] { return transactions_.Current() != nullptr; },
        [this] {
            CashSaleFigures figures;
            const auto* request = transactions_.Current();
            // The request can end between the window's two callbacks; the figures then keep their
            // initial values.
            if (!request) return figures;
            const int32_t inserted = transactions_.Inserted();
            figures.total = CentsToMoney(request->cents);
            figures.inserted = CentsToMoney(inserted);
            // A payment shows its whole amount as change. A sale shows change only once enough is
            // inserted: 1250 cents due and 2000 inserted give 7.50.
            if (request->kind == CashGuardTransactions::Kind::Payment)
                figures.change = CentsToMoney(request->cents);
            else if (inserted >= request->cents)
                figures.change = CentsToMoney(inserted - request->cents);
            return figures;
        });
}

// The request must be filed before the window opens, because the window's run test looks at
// transactions_.Current(). The callback is moved on and is not kept here.
void CashGuardDriver::Sale(int32_t operation_id, int32_t process, double amount,
                           CashResultCallback callback) {
    transactions_.Restart();
    TakeOperator();
    transactions_.SaleRequest(operation_id, process, amount, std::move(callback));
    RunSaleWindow();
}

void CashGuardDriver::Payment(int32_t operation_id, int32_t process, double amount,
                              CashResultCallback callback) {
    transactions_.Restart();
    TakeOperator();
    transactions_.PaymentRequest(operation_id, process, amount, std::move(callback));
    RunSaleWindow();
}

void CashGuardDriver::Cancel(int32_t operation_id) { transactions_.CancelRequest(operation_id); }

void CashGuardDriver::AskError(const String& text) {
    // Stored before the check for a posted question, so when several errors come before the dialog
    // opens, the latest text is the one shown.
    pending_question_ =
        String::Format("%s\n\n%s", text.CStr(),
                       Translate("Take corrective actions and press OK to restart CashGuard or "
                                 "Cancel to abort."));
    if (headless_) {
        transactions_.AnswerError(headless_answer_ ? headless_answer_(pending_question_) : true);
        return;
    }
    if (question_posted_) return;
    question_posted_ = true;
    PostDriverIdleCall(InstanceId(), [](Device& device) {
        auto& driver = static_cast<CashGuardDriver&>(device);
        // Cleared before the question opens, so an error raised while it is on screen can post
        // another one.
        driver.question_posted_ = false;
        const bool restart = Confirm(driver.pending_question_.CStr(), Translate("Error state on CashGuard"));
        driver.transactions_.AnswerError(restart);
    });
}

// Waits for a pause so that a burst of level messages ends up in one window. With the last message
// at tick 1000, calls up to tick 1182 return and the one at 1183 goes on.
void CashGuardDriver::CheckLevels() {
    if (headless_ || level_window_open_ || transactions_.Levels().empty()) return;
    if (transactions_.LastLevelTicks() + kLevelQuietTicks >= GetTicks()) return;
    // Set already when posting, not when the window opens, so that later polls do not post a
    // second one.
    level_window_open_ = true;
    PostDriverIdleCall(InstanceId(),
                       [](Device& device) { static_cast<CashGuardDriver&>(device).ShowLevels(); });
}

void CashGuardDriver::ShowLevels() {
    // Takes the warnings out of transactions_ and leaves its list empty. Those arriving while the
    // window is open collect there for the next window.
    std::vector<LevelWarning> levels = std::move(transactions_.Levels());
    transactions_.Levels().clear();
    std::stable_sort(levels.begin(), levels.end(), [](const LevelWarning& a, const LevelWarning& b) {
        // Values closer than 0.000001 count as the same denomination, and the stable sort keeps
        // their warnings in the order they had.
        return a.value + 0.000001 < b.value;
    });
    std::vector<String> lines;
    for (const LevelWarning& level : levels)
        if (!level.text.IsEmpty()) lines.push_back(level.text);

    Window window(12, 12, 38, 30, Translate("CashGuard - Level Warnings"));
    ListBox list(&window, 1, 2, 36, 26, Translate("Denomination\tLevel warning"), 0);
    constexpr int kStops[] = {0, 140};
    list.SetTabs(2, kStops);
    for (const String& line : lines) list.Add(line.CStr(), 0, 0, 0);
    window.Center(false);
    // Printed before the wait below, so the paper does not depend on someone closing the window.
    PrintLevels(lines);
    {
        UserTaskGuard user_task;
        Beep();
        const int64_t opened = GetTicks();
        // Any toolbar command ends the wait, and after the time limit the loop sets escape itself.
        while (PendingToolbarCommand == kToolbarNone) {
            (void)Window::DoEvents(&window, 1, 0, 1000);
            if (GetTicks() > opened + kLevelWindowTicks) PendingToolbarCommand = kToolbarEscape;
        }
        // Only escape is used up here; another command stays pending for the code that handles it.
        if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
    }
    window.hide();
    level_window_open_ = false;
}

void CashGuardDriver::PrintLevels(const std::vector<String>& lines) {
    const int printer = settings_.notify_printer;
    // A printer removed from the configuration since it was chosen is treated like no printer.
    if (printer == 0 || lines.empty() || !FindDeviceConfig(kPrinterBase + static_cast<uint32_t>(printer)))
        return;
    PrintJob job;
    job.SetTitle(Translate("CashGuard - Level Warnings"));
    job.AddControl(PrintCode::StartDocument);
    job.AddLine("CashGuard");
    job.AddLine(Translate("Level Warnings"));
    job.AddLine("");
    // Seconds since local midnight: 52500 gives 52500 / 3600 = 14 and 875 % 60 = 35, printed as
    // 14:35.
    const int64_t seconds = LocalTimeSeconds() % 86400;
    job.AddLine(String::Format("%s, %02d:%02d ", FormatDate(UnixToDay(LocalTimeSeconds())).CStr(),
                               static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60))
                    .View());
    job.AddLine(TranslateFormat("Terminal %d", ThisTerminal.number).View());
    job.AddLine("");
    for (const String& line : lines) {
        std::string text(line.View());
        // The tab separates the columns of the list box; on paper a space takes its place.
        std::replace(text.begin(), text.end(), '\t', ' ');
        job.AddLine(text);
    }
    job.AddControl(PrintCode::EndDocument);
    job.Send(printer);
}

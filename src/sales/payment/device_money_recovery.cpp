#include "sales/payment/device_money_recovery.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "devices/drivers_process/device_drivers.h"
#include "devices/framework/device.h"
#include "foundation/core/error_types.h"
#include "foundation/lifecycle/program_options.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "net/link/network.h"
#include "sales/payment/device_money_refunds.h"
#include "sales/payment/device_money_table.h"
#include "sales/payment/payment_set.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "ui/dialogs/message_boxes.h"

namespace {

constexpr double kEpsilon = 0.000001;
constexpr int kYesColour = 511;
constexpr int kNoColour = 767;
constexpr int64_t kQuestionPeriodMs = 500;
constexpr int64_t kTakeOverPeriodMs = 3000;
// Settled records stay this long for whoever looks into a day's payments.
constexpr int64_t kKeptSettledSeconds = 7 * 86400;

struct Recovery {
    std::map<DeviceMoneyKind, DeviceMoneyHandBack> hand_back;
    DeviceMoneyQuestion question;
    std::vector<uint32_t> to_ask;
    std::vector<std::pair<uint32_t, const char*>> to_hand_back;
    bool asking = false;
    bool link_was_up = false;
};

Recovery& State() {
    static Recovery state;
    return state;
}

bool IsCard(DeviceMoneyKind kind) {
    return kind == DeviceMoneyKind::CardPayment || kind == DeviceMoneyKind::CardRefund;
}

// The operator must see it even while an outside call runs, which keeps its messages for itself.
void TellTill(const String& text) {
    Log(LogCategory::Device, 1, "device money: %s", text.CStr());
    TillMessages till;
    QueueError(ErrorType::Devices, text.CStr());
}

bool TableAsItWas(const DeviceMoneyRecord& record) {
    const Mesa* table = FindMesa(record.table);
    return table && table->state.is_open && table->header.process == record.process;
}

// Money that cannot go back through its device is named to the operator; that closes the record.
void Tell(const DeviceMoneyRecord& record, const char* what) {
    const String text = String::Format("%s|%s", what, DeviceMoneyText(record).CStr());
    TellTill(text);
    CloseDeviceMoney(record.number, DeviceMoneyState::Told, text.View());
}

bool AskNext(void*);

void Schedule() {
    RegisterProcess("Device money settling", &AskNext, nullptr, kProcessOrdinary);
    SetProcessPeriod(&AskNext, nullptr, kQuestionPeriodMs);
}

// Handing back waits for the device's own window: it is done on the main screen, after start-up.
void HandBack(const DeviceMoneyRecord& record, const char* what_if_not) {
    Recovery& state = State();
    state.to_hand_back.push_back({record.number, what_if_not});
    Schedule();
}

void HandBackNow(uint32_t number, const char* what_if_not) {
    const std::optional<DeviceMoneyRecord> record = FindDeviceMoney(number);
    if (!record || !record->IsOpen()) return;
    // A refund of it whose outcome is not known yet settles it once it is settled itself.
    if (const std::optional<DeviceMoneyRecord> giving = OpenGivingBack(*record)) {
        Log(LogCategory::Device, 1, "device money %u waits for the outcome of its refund %u", number,
            giving->number);
        return;
    }
    const auto hook = State().hand_back.find(record->kind);
    if (hook != State().hand_back.end() && hook->second && hook->second(*record)) {
        const std::optional<DeviceMoneyRecord> now = FindDeviceMoney(number);
        if (now && now->IsOpen())
            CloseDeviceMoney(number, DeviceMoneyState::HandedBack, Translate("Handed back after a restart"));
        return;
    }
    if (OpenGivingBack(*record)) return;
    Tell(*record, what_if_not);
}

void Resolve(uint32_t number);

// A refund or payout whose outcome is known: made, it closes with what it gave back; not made, what
// it was to give back is settled again, or, giving back nothing of ours (a credit note's refund),
// the operator is told to pay it by hand.
void ResolvePaidOut(const DeviceMoneyRecord& record) {
    if (record.state == DeviceMoneyState::Approved) {
        ClosePaidOut(record.number, Translate("Paid out"));
        return;
    }
    if (record.state != DeviceMoneyState::Refused) return;
    if (const std::optional<uint32_t> given = GivenBackRecord(record)) {
        Resolve(*given);
        return;
    }
    Tell(record, record.kind == DeviceMoneyKind::CardRefund
                     ? Translate("The card refund was not made. Refund it by hand.")
                     : Translate("The cash machine did not pay this out. Pay it by hand."));
}

// A record whose outcome is known: booked later, handed back, or named.
void Resolve(uint32_t number) {
    const std::optional<DeviceMoneyRecord> record = FindDeviceMoney(number);
    if (record && PaysOut(record->kind)) {
        ResolvePaidOut(*record);
        return;
    }
    if (!record || !record->IsOpen()) return;
    if (record->state == DeviceMoneyState::Approved) {
        if (TableAsItWas(*record)) {
            // The payment that repeats it books it without asking the device again.
            Log(LogCategory::Device, 1, "device money %u approved, waits for its table %d to be paid",
                record->number, record->table);
            return;
        }
        HandBack(*record, IsCard(record->kind)
                              ? Translate("The card payment was approved but the sale was not "
                                          "closed. Refund it on the card terminal.")
                              : Translate("The cash machine took money for a sale that was not "
                                          "closed. Give it back."));
        return;
    }
    if (record->HoldsMoney())
        HandBack(*record, Translate("The cash machine holds money of an operation that did not end. Give it "
                                    "back."));
}

bool AskOperator(const char* text) {
    if (State().question) return State().question(text);
    return ConfirmBox(text, Translate("Yes"), Translate("No"), kYesColour, kNoColour, nullptr);
}

// One question at a time, on the main screen once start-up is over.
bool AskNext(void*) {
    Recovery& state = State();
    if (StartupPhase != 0 || state.asking) return false;
    if (!state.to_hand_back.empty()) {
        const auto [number, what] = state.to_hand_back.front();
        state.to_hand_back.erase(state.to_hand_back.begin());
        state.asking = true;
        HandBackNow(number, what);
        state.asking = false;
        return true;
    }
    if (state.to_ask.empty()) {
        UnregisterProcess(&AskNext, nullptr);
        return false;
    }
    const uint32_t number = state.to_ask.front();
    state.to_ask.erase(state.to_ask.begin());
    const std::optional<DeviceMoneyRecord> record = FindDeviceMoney(number);
    // Settled meanwhile (the device answered after all).
    if (!record || record->state != DeviceMoneyState::Sent) return true;
    const char* question = Translate("Was this card payment approved on the terminal?");
    if (record->kind == DeviceMoneyKind::CardRefund)
        question = Translate("Was this card refund made on the terminal?");
    else if (record->kind == DeviceMoneyKind::CashSale)
        question = Translate("Did the cash machine take this payment?");
    else if (record->kind == DeviceMoneyKind::CashPayout)
        question = Translate("Did the cash machine pay this out?");
    const String text = String::Format("%s|%s", question, DeviceMoneyText(*record).CStr());
    Log(LogCategory::Device, 1, "device money %u: the operator is asked: %s", number, text.CStr());
    state.asking = true;
    const bool yes = AskOperator(text.CStr());
    state.asking = false;
    // The device may have told while the question was open (an answer file that reads at last, a
    // machine's next status): its word holds over the operator's.
    if (const std::optional<DeviceMoneyRecord> now = FindDeviceMoney(number);
        !now || now->state != DeviceMoneyState::Sent) {
        Log(LogCategory::Device, 1,
            "device money %u was settled by its device meanwhile; the operator said %s", number,
            yes ? "yes" : "no");
        return true;
    }
    DeviceMoneyOutcome outcome;
    outcome.answer = yes ? DeviceMoneyOutcome::Answer::Approved : DeviceMoneyOutcome::Answer::Refused;
    outcome.taken = yes && record->kind != DeviceMoneyKind::CashPayout ? record->amount : 0;
    outcome.returned = yes && record->kind == DeviceMoneyKind::CashPayout ? record->amount : 0;
    outcome.text =
        yes ? Translate("The operator said it was approved") : Translate("The operator said it was not");
    NoteDeviceMoneyOutcome(number, outcome);
    Resolve(number);
    return true;
}

// A client hands its own records to the master when the link comes back.
bool TakeOver(void*) {
    Recovery& state = State();
    const bool up = NetworkIsUp();
    if (up && !state.link_was_up) TakeOverOwnDeviceMoney();
    state.link_was_up = up;
    return false;
}

void Settle(const DeviceMoneyRecord& record) {
    Device* device = FindDeviceDriver(record.device);
    auto* settler = dynamic_cast<DeviceMoneySettler*>(device);
    if (settler) {
        const uint32_t number = record.number;
        bool started = false;
        {
            DriverCallGuard guard;
            started = settler->SettleDeviceMoney(
                record, [number](const DeviceMoneyOutcome& outcome) { SettleDeviceMoney(number, outcome); });
        }
        if (started) return;
    }
    AskAboutDeviceMoney(record.number);
}

}  // namespace

void SetDeviceMoneyHandBack(DeviceMoneyKind kind, DeviceMoneyHandBack hand_back) {
    State().hand_back[kind] = std::move(hand_back);
}

void SetDeviceMoneyQuestion(DeviceMoneyQuestion question) { State().question = std::move(question); }

void AskAboutDeviceMoney(uint32_t number) {
    Recovery& state = State();
    if (std::find(state.to_ask.begin(), state.to_ask.end(), number) == state.to_ask.end())
        state.to_ask.push_back(number);
    Schedule();
}

void SettleDeviceMoney(uint32_t number, const DeviceMoneyOutcome& outcome) {
    if (outcome.answer == DeviceMoneyOutcome::Answer::Unknown) {
        AskAboutDeviceMoney(number);
        return;
    }
    NoteDeviceMoneyOutcome(number, outcome);
    Resolve(number);
}

void StartDeviceMoneyRecovery() {
    ForgetSettledDeviceMoney(kKeptSettledSeconds);
    if (!ThisTerminal.IsMaster()) {
        TakeOverOwnDeviceMoney();
        State().link_was_up = NetworkIsUp();
        RegisterProcess("Device money take-over", &TakeOver, nullptr, kProcessOrdinary);
        SetProcessPeriod(&TakeOver, nullptr, kTakeOverPeriodMs);
    }
    const std::vector<DeviceMoneyRecord> open = OpenDeviceMoneyRecords();
    if (!open.empty())
        Log(LogCategory::Device, 1, "device money: %d open records to settle", static_cast<int>(open.size()));
    for (const DeviceMoneyRecord& record : open) {
        if (record.state == DeviceMoneyState::Sent)
            Settle(record);
        else
            Resolve(record.number);
    }
}

std::optional<DeviceMoneyRecord> RepeatedCardPayment(int32_t table, const PaymentSet& payments,
                                                     int32_t method, double amount) {
    for (const DeviceMoneyRecord& record : OpenDeviceMoneyOfTable(table)) {
        if (record.kind != DeviceMoneyKind::CardPayment || record.state != DeviceMoneyState::Approved)
            continue;
        // Its money may have gone back already: not booked while its refund is unsettled.
        if (OpenGivingBack(record)) continue;
        if (record.method != method || std::fabs(record.amount - amount) > kEpsilon) continue;
        if (!payments.transaction.IsEmpty() && record.transaction != payments.transaction) continue;
        if (payments.transaction.IsEmpty() && payments.unattended) continue;
        return record;
    }
    return std::nullopt;
}

std::optional<String> UnsettledPaymentText(const Mesa& table, const PaymentSet& payments) {
    for (const DeviceMoneyRecord& record : OpenDeviceMoneyOfTable(table.state.table_number)) {
        // Money going back to a guest holds up no payment; what it gives back does, until settled.
        if (PaysOut(record.kind)) continue;
        const bool giving_back = OpenGivingBack(record).has_value();
        bool repeated = false;
        for (const PaymentLine& line : payments.Lines()) {
            if (record.kind == DeviceMoneyKind::CashSale) {
                // The cash step itself finds the sale the machine finished (it knows what is due).
                repeated = repeated ||
                           (!giving_back && record.state == DeviceMoneyState::Approved &&
                            line.method == record.method &&
                            (payments.transaction.IsEmpty() ? !payments.unattended
                                                            : record.transaction == payments.transaction));
                continue;
            }
            const std::optional<DeviceMoneyRecord> card =
                RepeatedCardPayment(record.table, payments, line.method, line.value);
            repeated = repeated || (card && card->number == record.number);
        }
        if (repeated) continue;
        return TranslateFormat("A payment of this table on a device is not settled: %s",
                               DeviceMoneyText(record).CStr());
    }
    return std::nullopt;
}

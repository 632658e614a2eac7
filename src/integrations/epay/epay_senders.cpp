/*
 * Talks to card terminals in XML commands for the payments of a sale, refunds, day operations and
 * customer surveys. ElectronicPaymentStep charges the card lines of a close one by one and
 * remembers them in g_charged; if the close then fails, UndoElectronicPayments tries to refund
 * them. Payments and refunds are written down as device-money records before the terminal is
 * asked, and the record is read again when the outcome is in doubt, because the driver may have
 * changed it. SendEpayCommand runs window events while it waits, so other code can run in between.
 */
#include "integrations/epay/epay_senders.h"

#include <memory>
#include <optional>
#include <vector>

#include "data/catalogue/payment_records.h"
#include "data/params/parameters.h"
#include "data/params/typed_params.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "devices/drivers_process/device_drivers.h"
#include "devices/framework/device.h"
#include "foundation/core/error_types.h"
#include "foundation/format/money.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "integrations/epay/epay_terminal.h"
#include "integrations/plugins/plugin_commands.h"
#include "sales/payment/device_money_recovery.h"
#include "sales/payment/device_money_refunds.h"
#include "sales/payment/device_money_table.h"
#include "sales/payment/payment_set.h"
#include "sales/tables/mesa.h"
#include "ui/components/button.h"
#include "ui/components/label.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/input/card_data.h"
#include "ui/window/window.h"

namespace {

constexpr uint32_t kApiDevice = 0x0A01;
// The class is the upper half of a device's instance id and the number the lower: class 0x0B03,
// number 1 is 0x0B030001. Within one number, classes are tried in this order.
constexpr uint32_t kSaleClasses[] = {kApiDevice, 0x0B01, 0x0B02, 0x0B03, 0x0B04, 0x0B05,
                                     0x0B06,     0x0B07, 0x0B08, 0x0B09, 0x0B10, 0x0B15};
constexpr uint32_t kDayClasses[] = {0x0B03, 0x0B08, 0x0B15};
// Only this class lets the operator give up waiting for a payment.
constexpr uint32_t kCancellableClass = 0x0B01;
constexpr int kCancelCode = 2;
constexpr int kCancelColour = 767;

int g_next_command_id = 1;

// One card payment of the close in progress, kept until the close has gone through.
struct ChargedCard {
    uint32_t record = 0;  // its device-money record
    // Its pointer can be null, when an approval is used again with no device present, and can go
    // stale; UndoCharge takes only the instance id from it.
    FoundTerminal found;
    int method = 0;
    double amount = 0;
    DayNumber date = 0;
    String time;
    bool unattended = false;
};
std::vector<ChargedCard> g_charged;

std::optional<PaymentMethodRecord> Method(int code) {
    const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName);
    return methods ? methods->GetByCode<PaymentMethodRecord>(code) : std::nullopt;
}

String MethodName(int code) {
    const std::optional<PaymentMethodRecord> method = Method(code);
    if (!method) return String::Format("%d", code);
    String name(method->name);
    name.Trim();
    return name;
}

String NowText() {
    const int64_t seconds = LocalTimeSeconds();
    // The second remainder is for a negative clock value: -1 % 86400 is -1, which becomes 86399,
    // or 23:59:59.
    const int64_t of_day = ((seconds % 86400) + 86400) % 86400;
    return String::Format("%02d:%02d:%02d", static_cast<int>(of_day / 3600),
                          static_cast<int>(of_day / 60 % 60), static_cast<int>(of_day % 60));
}

// An error the till's operator must see even while a hand-held's call runs (which keeps the
// errors it causes for its own answer): the call keeps it too.
void QueueTillError(const char* text) {
    QueueError(ErrorType::Devices, text);
    if (!OutsideCallMessages::Current()) return;
    TillMessages till;
    QueueError(ErrorType::Devices, text);
}

// A card payment the terminal did not make: at the till a box; for a hand-held its call answers
// at once with the reason, which the till keeps in its error list.
void TellNotPaid(const PaymentSet& payments, const char* reason) {
    if (payments.unattended)
        QueueTillError(reason);
    else
        WarningBox(reason);
}

// The refund that undoes a card payment of a close that failed later.
void UndoCharge(const ChargedCard& charge) {
    // Read now rather than kept from the charge, since its state may have changed. When it is
    // gone, the refund is built from what g_charged remembers.
    const std::optional<DeviceMoneyRecord> record = FindDeviceMoney(charge.record);
    // Booked meanwhile (a registration that ran inside a wait): the money belongs to the sale.
    if (record && !record->IsOpen()) return;
    DeviceMoneyRecord payment;
    if (record) {
        payment = *record;
    } else {
        payment.number = charge.record;
        payment.method = charge.method;
        payment.amount = charge.amount;
    }
    payment.device = charge.found.instance_id;
    switch (RefundThroughTerminal(payment, charge.date, charge.time.View(), charge.unattended)) {
        case CardRefundResult::Refunded:
            // The refund may have settled the payment's record itself, so it is read again and
            // closed only while still open.
            if (const std::optional<DeviceMoneyRecord> now = FindDeviceMoney(charge.record);
                now && now->IsOpen())
                CloseDeviceMoney(charge.record, DeviceMoneyState::HandedBack,
                                 Translate("Refunded: the sale was not closed"));
            return;
        case CardRefundResult::Unknown:
            // The refund's record waits for the operator's answer, and settles the payment with it.
            return;
        case CardRefundResult::NotRefunded:
            break;
    }
    const String text = TranslateFormat(
        "The card payment of %s by %s was charged but the sale was not closed. Refund it on the card "
        "terminal.",
        FormatMoney(charge.amount).CStr(), MethodName(charge.method).CStr());
    QueueTillError(record ? String::Format("%s|%s", text.CStr(), DeviceMoneyText(*record).CStr()).CStr()
                          : text.CStr());
    CloseDeviceMoney(charge.record, DeviceMoneyState::Told, text.View());
}

EpayAnswer SendDayCommand(const FoundTerminal& found, const char* name, DayNumber original_date,
                          std::string_view original_time, double original_amount, const XmlNode* extras) {
    // Adds the till's data and waits for the answer, with no chance to cancel. No record is
    // written here: a caller that moves money does that first, as SendCardRefund does. An
    // original_date of 0 is sent as an empty text.
    XmlNode command = NewEpayCommand(name, NextEpayCommandId());
    XmlNode* data = command.Find("data");
    data->AddInt(String("needreply"), 1);
    data->AddInt(String("zone"), GetStoreZone());
    data->AddInt(String("terminal"), ThisTerminal.number);
    data->AddText(String("date"), FormatDate(CurrentBusinessDay()).CStr());
    data->AddText(String("original_receipt_date"), original_date > 0 ? FormatDate(original_date).CStr() : "");
    data->AddText(String("original_receipt_time"), String(original_time).CStr());
    data->AddDouble(String("original_amount"), original_amount);
    if (extras) data->AppendCopy(extras);
    return SendEpayCommand(found, command, false);
}

// A card refund on that terminal, written down as a record of its own before the terminal is
// asked; asked names the table, method, amount and, as transaction, what it gives back.
CardRefundResult SendCardRefund(const FoundTerminal& found, DeviceMoneyRecord asked, DayNumber date,
                                std::string_view time, const XmlNode* extras) {
    // The order is fixed: hold back a second refund of the same money, open the record, ask the
    // terminal, settle the record. Unknown tells the caller that a record is still waiting, so the
    // refund must be neither repeated nor counted as failed.
    asked.kind = DeviceMoneyKind::CardRefund;
    asked.device = found.instance_id;
    if (asked.transaction.IsEmpty()) {
        asked.transaction = NewTillTransaction();
    } else if (const std::optional<DeviceMoneyRecord> earlier =
                   FindDeviceMoney(asked.transaction.View(), asked.table);
               earlier && earlier->kind == DeviceMoneyKind::CardRefund && earlier->IsOpen()) {
        // One refund at a time for the same money: the earlier one may have been made.
        Log(LogCategory::Flow, 1, "card refund of %s not sent: refund %u of it is not settled",
            asked.transaction.CStr(), earlier->number);
        return CardRefundResult::Unknown;
    }
    const uint32_t record = OpenDeviceMoney(asked);
    const EpayAnswer answer = SendDayCommand(found, "epay_refund", date, time, asked.amount, extras);
    // No answer does not mean no refund. A record still Sent leaves the question to the operator;
    // one already marked Approved goes on below as a success; any other state, or no record,
    // counts as not refunded.
    if (!answer.answered) {
        const std::optional<DeviceMoneyRecord> now = FindDeviceMoney(record);
        if (now && now->state == DeviceMoneyState::Sent) {
            AskAboutDeviceMoney(record);
            return CardRefundResult::Unknown;
        }
        // The terminal's answer reached the record before the terminal went away.
        if (!now || now->state != DeviceMoneyState::Approved) return CardRefundResult::NotRefunded;
    } else {
        DeviceMoneyOutcome outcome;
        outcome.answer =
            answer.success ? DeviceMoneyOutcome::Answer::Approved : DeviceMoneyOutcome::Answer::Refused;
        outcome.taken = answer.success ? asked.amount : 0;
        outcome.text = answer.reason;
        NoteDeviceMoneyOutcome(record, outcome);
        if (!answer.success) {
            if (!answer.reason.IsEmpty()) QueueError(ErrorType::Hardware, answer.reason.CStr());
            return CardRefundResult::NotRefunded;
        }
    }
    Log(LogCategory::Flow, 2, "card refund of %.2f made (record %u)", asked.amount, record);
    ClosePaidOut(record, Translate("Refunded"));
    return CardRefundResult::Refunded;
}

}  // namespace

int NextEpayCommandId() { return g_next_command_id++; }

CardRefundResult RefundThroughTerminal(const DeviceMoneyRecord& payment, DayNumber date,
                                       std::string_view time, bool unattended) {
    const uint32_t instance_id = payment.device;
    // The instance id decides: 0x0B030001 >> 16 is 0x0B03 and is handled, while 0x0B010001 matches
    // no entry and ends as NotRefunded without a command being sent.
    for (uint32_t device_class : kDayClasses) {
        if ((instance_id >> 16) != device_class) continue;
        Device* device = FindDeviceDriver(instance_id);
        auto* terminal = dynamic_cast<EpayTerminal*>(device);
        if (!terminal) return CardRefundResult::NotRefunded;
        // Owns the node that mark points to, so it has to live until SendCardRefund returns.
        XmlNode holder;
        const XmlNode* mark = holder.AddInt(String("unattended"), 1);
        DeviceMoneyRecord asked;
        // Ties the refund to its payment, so that SendCardRefund can find an earlier unsettled
        // refund of it. Number 0 means no payment record, and SendCardRefund then makes a new
        // transaction.
        if (payment.number != 0) asked.transaction = GivingBackTransaction(payment.number);
        asked.process = payment.process;
        asked.table = payment.table;
        asked.method = payment.method;
        asked.amount = payment.amount;
        return SendCardRefund({terminal, instance_id}, asked, date, time, unattended ? mark : nullptr);
    }
    return CardRefundResult::NotRefunded;
}

std::span<const uint32_t> SalePaymentClasses() { return kSaleClasses; }
std::span<const uint32_t> DayOperationClasses() { return kDayClasses; }

// Numbers are the outer loop, so a lower number wins over an earlier class: with the sale classes,
// 0x0B150001 is found before 0x0A010002. Callers must test terminal for null, the result when
// nothing fits.
FoundTerminal FindPaymentTerminal(std::span<const uint32_t> classes, const char* key) {
    for (uint32_t number = 1; number <= 99; ++number) {
        for (uint32_t device_class : classes) {
            const uint32_t instance = (device_class << 16) | number;
            Device* device = FindDeviceDriver(instance);
            if (!device) continue;
            const DeviceConfig& config = device->Config();
            // A device without POSTO serves any till; with it, only the till of that number.
            if (config.Has("POSTO") && config.GetInt("POSTO") != ThisTerminal.number) continue;
            if (key && config.GetInt(key) == 0) continue;
            if (auto* terminal = dynamic_cast<EpayTerminal*>(device)) return {terminal, instance};
        }
    }
    return {};
}

// Makes the frame: msg with header, command and an empty data part. Callers fill data through
// Find("data") without a null test, so it must stay in the frame.
XmlNode NewEpayCommand(const char* name, int id) {
    XmlNode command(String("msg"));
    XmlNode* header = command.AddElement(String("header"));
    header->AddText(String("to"), "epay");
    header->AddText(String("from"), "orts");
    XmlNode* head = command.AddElement(String("command"));
    head->AddText(String("name"), name);
    head->AddInt(String("reply"), 0);
    head->AddInt(String("id"), id);
    command.AddElement(String("data"));
    return command;
}

// Hands the command to the driver, then keeps a small window open until one of three things ends
// the wait: a reply, the device's disappearance or the operator's cancel. Without a reply answered
// stays false, and the caller must treat the outcome as unknown.
EpayAnswer SendEpayCommand(const FoundTerminal& found, const XmlNode& command, bool may_cancel) {
    struct Wait {
        EpayAnswer answer;
    };
    // Shared with the callback, because a reply can arrive after this function has given up and
    // returned; a plain local variable would be gone by then.
    auto wait = std::make_shared<Wait>();
    const String name = command.GetText("command.name", "epay");
    const int id = command.GetInt("command.id", 0);
    Window window(11, 17, 40, may_cancel ? 14 : 8, Translate("Message"));
    Label title(&window, 1, 1, Translate("Processing electronic payment"), 2, -1, 0, 0);
    Button cancel(&window, 28, 6, 11, 6, Translate("Cancel"), kCancelCode, kCancelColour, 0);
    if (!may_cancel) cancel.Hide();
    window.show(false);
    {
        DriverCallGuard guard;
        found.terminal->HandleCommand(command, true, [wait](const XmlNode& reply) {
            EpayAnswer& answer = wait->answer;
            answer.answered = true;
            // Only exactly 1 is success; a reply without data.reply reads as 0 and is a refusal.
            answer.success = reply.GetInt("data.reply", 0) == 1;
            // Keeps a reported amount of 0 apart from no amount at all.
            answer.paid_given = reply.Find("data.paid") != nullptr;
            answer.paid = reply.GetDouble("data.paid", 0);
            answer.reason = reply.GetText("data.reason", "").Mid(0, 255);
            SignalCardEvent();
        });
    }
    while (!wait->answer.answered) {
        // The device may go away (a restart of the drivers): nothing answers then.
        if (!FindDeviceDriver(found.instance_id)) break;
        if (Window::DoEvents(&window, 0, 0, 100) == kCancelCode && may_cancel) {
            // The driver may have been replaced while events ran, so it is found again by id
            // instead of using found.terminal.
            if (Device* device = FindDeviceDriver(found.instance_id))
                if (auto* terminal = dynamic_cast<EpayTerminal*>(device))
                    (void)terminal->CancelCommand(name.View(), id);
            wait->answer.reason = Translate("Operation cancelled");
            break;
        }
    }
    window.hide();
    return wait->answer;
}

// Charges the lines in order and stops at the first that fails: with three card lines and the
// second refused, the first is handed to the refund and the third is never sent. Returns true also
// when no line needs a terminal. On true the charges stay in g_charged, so that a close failing
// later can still call UndoElectronicPayments.
bool ElectronicPaymentStep(Mesa& document, PaymentSet& payments) {
    g_charged.clear();
    for (const PaymentLine& line : payments.Lines()) {
        if (line.value <= 1e-6) continue;
        const std::optional<PaymentMethodRecord> method = Method(line.method);
        if (!method || !method->autopay) continue;
        const FoundTerminal found = FindPaymentTerminal(kSaleClasses);
        // A repeat of a payment the terminal approved (its answer reached the till, the sale did not
        // get booked): the approval pays it again, and the terminal is not asked a second time.
        if (const std::optional<DeviceMoneyRecord> approved =
                RepeatedCardPayment(document.state.table_number, payments, line.method, line.value)) {
            Log(LogCategory::Flow, 2, "card payment of %.2f by method %d approved before (record %u)",
                line.value, line.method, approved->number);
            // Listed like a fresh charge, so that a later failure undoes it too.
            g_charged.push_back({approved->number, found, line.method, line.value, CurrentBusinessDay(),
                                 NowText(), payments.unattended});
            // Comes before the device test, so a payment approved earlier goes through even with
            // no terminal.
            continue;
        }
        if (!found.terminal) {
            if (payments.unattended)
                QueueTillError(Translate("Device not found"));
            else
                (void)ErrorBox(ErrorType::Devices, Translate("Device not found"));
            UndoElectronicPayments();
            return false;
        }
        // New card payments of one close share a transaction, and one that payments already
        // carries is kept.
        if (payments.transaction.IsEmpty()) payments.transaction = NewTillTransaction();
        DeviceMoneyRecord asked;
        asked.transaction = payments.transaction;
        asked.process = static_cast<int32_t>(document.header.process);
        asked.table = document.state.table_number;
        asked.method = line.method;
        asked.amount = line.value;
        asked.kind = DeviceMoneyKind::CardPayment;
        asked.device = found.instance_id;
        // Written before the terminal is asked: a kill from here on leaves a record to settle.
        const uint32_t record = OpenDeviceMoney(asked);
        XmlNode command = NewEpayCommand("epay", NextEpayCommandId());
        XmlNode* data = command.Find("data");
        data->AddDouble(String("value"), line.value);
        data->AddInt(String("clientcode"), static_cast<int>(document.header.client_code));
        data->AddText(String("tax_number"), line.reference);
        data->AddText(String("payname"), MethodName(line.method).CStr());
        data->AddText(String("paylabel"), line.text);
        data->AddInt(String("payauto"), 1);
        data->AddInt(String("paycode"), line.method);
        data->AddInt(String("needreply"), 1);
        data->AddInt(String("zone"), GetStoreZone());
        data->AddInt(String("terminal"), ThisTerminal.number);
        data->AddInt(String("closing_emp"), payments.employee);
        data->AddInt(String("opening_emp"), static_cast<int>(document.header.opening_emp));
        data->AddInt(String("process"), static_cast<int>(document.header.process));
        data->AddText(String("date"), FormatDate(CurrentBusinessDay()).CStr());
        const bool may_cancel = (found.instance_id >> 16) == kCancellableClass;
        // Taken before the wait, so that a refund quotes the moment of the request and not a later
        // one.
        const DayNumber day = CurrentBusinessDay();
        const String time = NowText();
        const EpayAnswer answer = SendEpayCommand(found, command, may_cancel);
        // The outcome is durable before the sale acts on it (the driver may have written it first).
        DeviceMoneyOutcome outcome;
        // Three outcomes, not two: without success, an answer is a refusal, while silence is
        // Unknown, since the card may have been charged.
        outcome.answer = answer.success    ? DeviceMoneyOutcome::Answer::Approved
                         : answer.answered ? DeviceMoneyOutcome::Answer::Refused
                                           : DeviceMoneyOutcome::Answer::Unknown;
        // The terminal's own figure comes first: for a line of 20.00 with data.paid 18.50, taken
        // is 18.50; it is 20.00 when the reply has no data.paid.
        outcome.taken = answer.success ? (answer.paid_given ? answer.paid : line.value) : 0;
        outcome.text = answer.reason;
        // The driver may have written the terminal's answer, or the operator's "No" to the time-out
        // question (the record then waits, given up, for an answer the terminal may still send).
        const std::optional<DeviceMoneyRecord> now = FindDeviceMoney(record);
        // A state other than Sent means that an outcome is already written, and noting another
        // would lose what the driver or the operator decided.
        if (now && now->state == DeviceMoneyState::Sent) {
            if (outcome.answer == DeviceMoneyOutcome::Answer::Unknown)
                // Cancelled, or the device went away: whether the card was charged is not known.
                AskAboutDeviceMoney(record);
            else
                NoteDeviceMoneyOutcome(record, outcome);
        }
        if (!answer.success) {
            TellNotPaid(payments, answer.reason.IsEmpty() ? Translate("Payment not successful.")
                                                          : answer.reason.CStr());
            // This line is not in g_charged yet, so only the earlier ones are undone; its own
            // record carries whatever is still open.
            UndoElectronicPayments();
            return false;
        }
        Log(LogCategory::Flow, 2, "card payment of %.2f by method %d done", line.value, line.method);
        g_charged.push_back({record, found, line.method, line.value, day, time, payments.unattended});
    }
    return true;
}

void UndoElectronicPayments() {
    // Refunding waits and runs events, in which a new payment step could change g_charged. The
    // local list keeps the loop steady, and emptying the shared one first stops a second call from
    // refunding the same charges.
    const std::vector<ChargedCard> charged = std::move(g_charged);
    g_charged.clear();
    for (const ChargedCard& charge : charged) UndoCharge(charge);
}

bool EpayDayOperation(const FoundTerminal& found, const char* name, DayNumber original_date,
                      std::string_view original_time, double original_amount, const XmlNode* extras) {
    // Meant for commands that need no money record, since none is opened. A refusal's reason goes
    // to the error list; with no reason the caller learns only false.
    if (!found.terminal) return false;
    const EpayAnswer answer =
        SendDayCommand(found, name, original_date, original_time, original_amount, extras);
    if (!answer.success && !answer.reason.IsEmpty()) QueueError(ErrorType::Hardware, answer.reason.CStr());
    return answer.success;
}

CardRefundResult EpayAutoRefund(DayNumber date, std::string_view time, double amount, const XmlNode* extras,
                                int method) {
    const FoundTerminal found = FindPaymentTerminal(kDayClasses, "AUTO_REFUND");
    if (!found.terminal) return CardRefundResult::NotRefunded;
    DeviceMoneyRecord asked;
    asked.method = method;
    asked.amount = amount;
    return SendCardRefund(found, asked, date, time, extras);
}

// Uses the same two tests as ElectronicPaymentStep, positive amount and autopay method. They must
// stay alike, or this answer and the actual charging would differ.
bool PaysAutomatically(const PaymentSet& payments) {
    for (const PaymentLine& line : payments.Lines()) {
        if (line.value <= 1e-6) continue;
        const std::optional<PaymentMethodRecord> method = Method(line.method);
        if (method && method->autopay) return true;
    }
    return false;
}

void StartCustomerSurvey(int process, DayNumber day, std::string_view time, double total, bool autopay) {
    if (GetTypedParamNumber("SVON", 0) == 0) return;
    const FoundTerminal found = FindPaymentTerminal(kDayClasses);
    if (!found.terminal) return;
    XmlNode command = NewEpayCommand("epay_survey", NextEpayCommandId());
    XmlNode* data = command.Find("data");
    data->AddInt(String("survey"), static_cast<int>(GetTypedParamNumber("SVID", 0)));
    data->AddInt(String("timeout"), static_cast<int>(GetTypedParamNumber("SVTT", 5)));
    data->AddInt(String("payauto"), autopay ? 1 : 0);
    data->AddInt(String("process"), process);
    data->AddDouble(String("original_amount"), total);
    data->AddText(String("original_receipt_date"), day > 0 ? FormatDate(day).CStr() : "");
    data->AddText(String("original_receipt_time"), String(time).CStr());
    Log(LogCategory::Flow, 3, "customer survey of process %d", process);
    DriverCallGuard guard;
    // Sent and forgotten: no window, no callback and no record, so nothing here waits for the
    // customer's answer.
    found.terminal->HandleCommand(command, false, nullptr);
}

// Unlike FindPaymentTerminal it does not stop at the first match: the close command goes to each
// fitting device in turn, up to 99 numbers in three classes, and a failure at one does not keep
// the next from being asked.
void SendCloseTPADevices() {
    for (uint32_t number = 1; number <= 99; ++number)
        for (uint32_t device_class : kDayClasses) {
            const uint32_t instance = (device_class << 16) | number;
            // Looked up anew each time, since waiting for the previous terminal runs events and
            // the drivers may have changed.
            Device* device = FindDeviceDriver(instance);
            if (!device || device->Config().GetInt("AUTO_CLOSE") == 0) continue;
            const DeviceConfig& config = device->Config();
            if (config.Has("POSTO") && config.GetInt("POSTO") != ThisTerminal.number) continue;
            auto* terminal = dynamic_cast<EpayTerminal*>(device);
            if (!terminal) continue;
            (void)EpayDayOperation({terminal, instance}, "epay_close", 0, "", 0, nullptr);
        }
}

bool CheckPrivateLabelRule(const XmlNode& command, std::string_view bin) {
    const XmlNode* cards = command.Find("data.loyalty_cards");
    // A rule exists when loyalty_cards has a child or loyalty_supervisor is not 0. Without one the
    // card passes with no question; with one the operator's answer decides.
    const bool has_rules =
        (cards && cards->ChildCount() > 0) || command.GetInt("data.loyalty_supervisor", 0) != 0;
    if (!has_rules) return true;
    return Confirm(Translate("This card must be registered with loyalty before use. Continue?"), nullptr);
}

void OpenTerminalMenu(uint32_t device_class) {
    const uint32_t classes[] = {device_class};
    const FoundTerminal found = FindPaymentTerminal(classes);
    if (!found.terminal) {
        (void)ErrorBox(ErrorType::Devices, Translate("Device not found"));
        return;
    }
    DriverCallGuard guard;
    found.terminal->OperatorMenu();
}

// Adds the entries whether or not such a terminal is set up. The device is looked up when an entry
// is chosen, so a missing one shows as an error box then.
void AddTerminalMenuEntries() {
    struct Entry {
        const char* name;
        uint32_t device_class;
    };
    static constexpr Entry kEntries[] = {
        {"Netpay", 0x0B01},   {"Ingenico", 0x0B03}, {"Ingenico_HSBC", 0x0B07},
        {"IngeLink", 0x0B08}, {"Unicre", 0x0B09},   {"Petrotec", 0x0B10},
    };
    for (const Entry& entry : kEntries) {
        const uint32_t device_class = entry.device_class;
        AddInternalPlugIn(String(entry.name), [device_class] { OpenTerminalMenu(device_class); });
    }
}

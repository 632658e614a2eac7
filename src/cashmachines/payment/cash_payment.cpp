#include "cashmachines/payment/cash_payment.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "cashmachines/dialogs/cash_wait_box.h"
#include "cashmachines/payment/cash_menus.h"
#include "data/access/current_employee.h"
#include "data/exchange/doc_archives.h"
#include "devices/config/device_config.h"
#include "devices/drivers_process/device_drivers.h"
#include "foundation/format/money.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "net/counters/counters.h"
#include "sales/credit/credit_note.h"
#include "sales/payment/device_money.h"
#include "sales/payment/device_money_recovery.h"
#include "sales/payment/device_money_refunds.h"
#include "sales/payment/device_money_table.h"
#include "sales/payment/payment_set.h"
#include "sales/payment/payment_steps.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "ui/components/edit.h"
#include "ui/components/label.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/dialogs/wait_box.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr double kEpsilon = 0.000001;
constexpr int kCashMachineArchive = 5;
constexpr int kCashMachineCounter = 22;
constexpr int kLastInstance = 99;
constexpr int kFamilies = 6;
constexpr int kDecimalField = 4;

// Operation ids of this run; never reused, so a late answer cannot meet a later operation.
int32_t g_next_operation = 1;

struct Waiting {
    int32_t operation_id = 0;
    CashResult result;
};
Waiting* g_waiting = nullptr;

std::function<bool(const char*)>& AbandonQuestion() {
    static std::function<bool(const char*)> ask;
    return ask;
}

int32_t ProcessOf(const Mesa* table) { return table ? table->header.process : 0; }

// "Processing cash payment" with the amount; no buttons: the escape request or the toolbar
// cancels, the machine's own result ends it.
class CashWaitWindow {
  public:
    explicit CashWaitWindow(double amount)
        : amount_text_(String::Format("%.2f", amount)),
          window_(18, 13, 34, 10, Translate("Message")),
          label_(&window_, 1, 1, Translate("Processing cash payment"), 3, 255, 0, 0),
          value_(&window_, 13, 5, 20, amount_text_.CStr(), kDecimalField, false, 0, Translate("Value"), 0,
                 127, false, 10) {
        window_.Center(false);
    }
    ~CashWaitWindow() { window_.hide(); }

    // Waits for the operation's result, passing a forced exit on to the machine as a cancel. A
    // machine without a time-out of its own may never answer the cancel: every two minutes after
    // it the operator may give up, and the machine ends the operation as unanswered.
    void Wait(uint32_t instance_id, Waiting& waiting) {
        std::optional<AbortOffer> abandon;  // from the cancel on
        while (waiting.result.code == CashResultCode::Waiting) {
            (void)Window::DoEvents(&window_, 1, 0, 100);
            if (waiting.result.code != CashResultCode::Waiting) break;
            // A driver restarted or removed meanwhile can never answer: the wait ends here.
            if (Gone(instance_id)) {
                waiting.result = {
                    CashResultCode::Failed, 0, 0,
                    String(Translate("The cash machine stopped before it answered. Check it for "
                                     "money taken in."))};
                break;
            }
            if (abandon && abandon->Aborted()) break;
            if (PendingToolbarCommand == kToolbarNone) continue;
            PendingToolbarCommand = kToolbarNone;
            if (CashMachine* machine = dynamic_cast<CashMachine*>(FindDeviceDriver(instance_id))) {
                DriverCallGuard guard;
                machine->Cancel(waiting.operation_id);
                if (!abandon)
                    abandon.emplace(
                        kCashWaitAbortMs, [instance_id, &waiting] { Abandon(instance_id, waiting); },
                        [instance_id](const char* question) { return MayAbandon(instance_id, question); });
            }
        }
    }

    // Only a machine without a time-out of its own is offered to the operator to give up.
    static bool MayAbandon(uint32_t instance_id, const char* question) {
        CashMachine* machine = dynamic_cast<CashMachine*>(FindDeviceDriver(instance_id));
        if (!machine || !machine->WaitsWithoutLimit()) return false;
        return AbandonQuestion() ? AbandonQuestion()(question) : Confirm(question, nullptr);
    }

    static void Abandon(uint32_t instance_id, Waiting& waiting) {
        if (CashMachine* machine = dynamic_cast<CashMachine*>(FindDeviceDriver(instance_id))) {
            DriverCallGuard guard;
            machine->Abandon(waiting.operation_id);
        }
        if (waiting.result.code == CashResultCode::Waiting)
            waiting.result = {
                CashResultCode::Failed, 0, 0,
                String(Translate("The cash machine did not answer. Check it for money taken in."))};
    }

    // A machine that is no longer running can never answer.
    static bool Gone(uint32_t instance_id) {
        return dynamic_cast<CashMachine*>(FindDeviceDriver(instance_id)) == nullptr;
    }

  private:
    String amount_text_;
    Window window_;
    Label label_;
    Edit value_;
};

void Archive(const Mesa* table, CashMode mode, double amount, const CashResult& result) {
    auto line = [](const char* label, double value) {
        return String::Format("%-25.25s    %s", Translate(label), FormatMoney(value).CStr());
    };
    const std::vector<String> lines = {line("Total transaction:", amount), line("Total paid:", result.paid),
                                       line("Total change:", result.change)};
    ArchivedText document;
    document.doc_class = kCashMachineArchive;
    document.doc_type = mode == CashMode::Sale ? 0 : 1;
    document.doc_id = GetCounterNumber(kCashMachineCounter, 1);
    document.process = ProcessOf(table);
    document.employee = CurrentEmployee();
    if (!StoreDocArchiveLines(lines, document))
        Log(LogCategory::Device, 1, "cash machine: archive record not stored");
}

// What the operator must act on (money to hand back or to pay by hand) also goes to the device log,
// so that a machine's ledger can be set against the sale afterwards.
// When a call from outside the till (a hand-held's payment) waits, a box would hold its answer until
// someone at the till pressed OK: the till's box is queued and opens once the call is answered, and
// a text that is why the payment failed is also the call's error, so that the answer carries the
// machine's own words.
void TellOperator(const String& text, bool payment_failed = true) {
    Log(LogCategory::Device, 1, "cash machine: %s", text.CStr());
    if (!OutsideCallMessages::Current()) {
        WarningBox(text.CStr());
        return;
    }
    if (payment_failed) QueueError(ErrorType::Devices, text.CStr());
    TillMessages till;
    QueueWarning(text.CStr());
}

bool IsCash(const PaymentLine& line) { return line.method == kCashMethod; }

void NoteCashAnswer(uint32_t record, CashMode mode, const CashResult& result);

// An operation whose outcome the machine left unknown stays as sent: the machine settles it when it
// can tell (its next answer), else the operator is asked. Its table takes no payment meanwhile.
void SettleUnknown(const DeviceMoneyRecord& record) {
    const uint32_t number = record.number;
    Log(LogCategory::Device, 1, "cash machine: the outcome of device money %u is not known", number);
    if (auto* settler = dynamic_cast<DeviceMoneySettler*>(FindDeviceDriver(record.device))) {
        DriverCallGuard guard;
        if (settler->SettleDeviceMoney(
                record, [number](const DeviceMoneyOutcome& outcome) { SettleDeviceMoney(number, outcome); }))
            return;
    }
    AskAboutDeviceMoney(number);
}

// What the machine said of the operation, durable before the sale acts on it. A machine that went
// away said nothing: the operator is asked.
void NoteCashOutcome(uint32_t record, CashMode mode, const CashResult& result) {
    NoteCashAnswer(record, mode, result);
    // Money the machine holds from an operation that failed is named to the operator with the
    // failure (the driver's message carries the amount held); the record keeps what was said.
    const std::optional<DeviceMoneyRecord> now = FindDeviceMoney(record);
    if (now && now->HoldsMoney())
        CloseDeviceMoney(record, DeviceMoneyState::Told,
                         String::Format("%s|%s", result.message.CStr(), DeviceMoneyText(*now).CStr()).View());
}

void NoteCashAnswer(uint32_t record, CashMode mode, const CashResult& result) {
    const std::optional<DeviceMoneyRecord> now = FindDeviceMoney(record);
    if (!now) return;
    // A driver that noted the machine's answer itself (before removing what the machine wrote)
    // leaves only the closing of a payout made.
    if (now->state == DeviceMoneyState::Approved && mode == CashMode::Refund &&
        result.code == CashResultCode::Done) {
        ClosePaidOut(record, Translate("Paid out"));
        return;
    }
    if (now->state != DeviceMoneyState::Sent) return;
    DeviceMoneyOutcome outcome;
    outcome.taken = result.paid;
    outcome.returned = result.change;
    outcome.text = result.message;
    if (result.code == CashResultCode::Done) {
        outcome.answer = DeviceMoneyOutcome::Answer::Approved;
        NoteDeviceMoneyOutcome(record, outcome);
        // A payout that was made is what it was asked for: nothing is left to book.
        if (mode == CashMode::Refund) ClosePaidOut(record, Translate("Paid out"));
        return;
    }
    if (result.code == CashResultCode::Failed && result.paid == 0 && result.change == 0 &&
        FindDeviceDriver(now->device) == nullptr) {
        AskAboutDeviceMoney(record);
        return;
    }
    if (result.code == CashResultCode::Failed && result.outcome_unknown) {
        SettleUnknown(*now);
        return;
    }
    outcome.answer = DeviceMoneyOutcome::Answer::Refused;
    NoteDeviceMoneyOutcome(record, outcome);
}

}  // namespace

uint32_t FindTerminalCashMachine(CashMode mode) {
    // The lowest instance number wins, and within it the lowest family; one pass over the
    // configurations, since every cash payment asks.
    uint32_t found = 0;
    uint32_t found_rank = UINT32_MAX;
    for (const std::unique_ptr<DeviceConfig>& config : DeviceConfigs()) {
        const uint32_t id = config->InstanceId();
        const uint32_t family = (id >> 16) & 0xFF;
        const uint32_t number = id & 0xFFFF;
        if ((id & 0xFF000000u) != CashMachine::kClass || family < 1 || family > kFamilies || number < 1 ||
            number > kLastInstance)
            continue;
        const uint32_t rank = number * 0x100 + family;
        if (rank >= found_rank || String::Format("%08X", id) != config->Name()) continue;
        if (config->GetInt("POSTO") != ThisTerminal.number) continue;
        if (mode == CashMode::Refund && config->GetInt("AUTO_REFUND") != 1) continue;
        found = id;
        found_rank = rank;
    }
    return found;
}

std::optional<CashResult> CashPaymentDialog(const Mesa* table, uint32_t instance_id, CashMode mode,
                                            double amount, std::string_view transaction,
                                            const DeviceMoneyRecord* gives_back) {
    if ((instance_id & 0xFF000000) != CashMachine::kClass) return std::nullopt;
    if (CashWaitWindow::Gone(instance_id)) return std::nullopt;
    DeviceMoneyRecord asked;
    asked.transaction = transaction.empty() ? NewTillTransaction() : String(transaction);
    asked.process = ProcessOf(table);
    asked.table = table ? table->state.table_number : 0;
    asked.method = kCashMethod;
    asked.amount = amount;
    asked.kind = mode == CashMode::Sale ? DeviceMoneyKind::CashSale : DeviceMoneyKind::CashPayout;
    asked.device = instance_id;
    if (gives_back) {
        asked.transaction = GivingBackTransaction(gives_back->number);
        asked.process = gives_back->process;
        asked.table = gives_back->table;
    }
    // Written before the machine is asked: a kill from here on leaves a record to settle.
    const uint32_t record = OpenDeviceMoney(asked);
    CashWaitWindow window(amount);

    Waiting waiting;
    waiting.operation_id = g_next_operation++;
    waiting.result.code = CashResultCode::Waiting;
    Waiting* const outer = g_waiting;
    g_waiting = &waiting;
    const int32_t id = waiting.operation_id;
    CashResultCallback on_result = [id](const CashResult& result) {
        // A report after the window returned, or for another operation, changes nothing.
        if (!g_waiting || g_waiting->operation_id != id) return;
        g_waiting->result = result;
    };
    {
        CashMachine* machine = dynamic_cast<CashMachine*>(FindDeviceDriver(instance_id));
        DriverCallGuard guard;
        if (mode == CashMode::Sale)
            machine->Sale(id, ProcessOf(table), amount, on_result);
        else
            machine->Payment(id, ProcessOf(table), amount, on_result);
    }
    window.Wait(instance_id, waiting);
    g_waiting = outer;
    PendingToolbarCommand = kToolbarNone;

    const CashResult& result = waiting.result;
    NoteCashOutcome(record, mode, result);
    switch (result.code) {
        case CashResultCode::Cancelled:
            QueueError(ErrorType::Devices,
                       result.message.IsEmpty()
                           ? Translate("Operation cancelled")
                           : String::Format("%s|%s", Translate("Operation cancelled"), result.message.CStr())
                                 .CStr());
            break;
        case CashResultCode::Done:
            Archive(table, mode, amount, result);
            break;
        default: {
            const String text = String::Format(
                "%s|%s", result.message.CStr(),
                Translate(
                    "Operation failed. Cash receiver may be in an error state or out of change. Please check "
                    "this error or choose another payment method."));
            TellOperator(text);
            break;
        }
    }
    return result;
}

bool CashRecvSale(PaymentSet& payments, const Mesa& table) {
    const uint32_t machine = FindTerminalCashMachine(CashMode::Sale);
    if (machine == 0) return true;

    std::vector<PaymentLine> lines;
    lines.reserve(payments.Lines().size() + 1);
    double others = 0;
    std::optional<size_t> cash_at;
    for (const PaymentLine& line : payments.Lines()) {
        if (!IsCash(line)) {
            lines.push_back(line);
            others += line.value;
            continue;
        }
        if (cash_at) continue;
        cash_at = lines.size();
        lines.push_back(line);
        lines.back().value = 0;
    }
    const double due = (table.state.is_open ? table.header.total : 0) - others;
    if (!cash_at || due <= kEpsilon) return true;

    // A repeat of a sale the machine finished and that was not booked: the money it took pays it,
    // and the machine is not asked a second time.
    std::optional<CashResult> result;
    for (const DeviceMoneyRecord& record : OpenDeviceMoneyOfTable(table.state.table_number)) {
        if (record.kind != DeviceMoneyKind::CashSale || record.state != DeviceMoneyState::Approved) continue;
        if (std::fabs(record.amount - due) > kEpsilon) continue;
        if (OpenGivingBack(record)) continue;  // its money may be on its way back
        if (payments.transaction.IsEmpty() ? payments.unattended : record.transaction != payments.transaction)
            continue;
        result = CashResult{CashResultCode::Done, record.taken, record.returned, String()};
        break;
    }
    if (!result) {
        if (payments.transaction.IsEmpty()) payments.transaction = NewTillTransaction();
        result = CashPaymentDialog(&table, machine, CashMode::Sale, due, payments.transaction.View());
    }
    if (!result || result->code != CashResultCode::Done) return false;

    // The ledger of the machine is what the lines say: a machine that reports success but took
    // less than due has not collected the sale.
    const int32_t due_cents = CashCents(due);
    const int32_t paid_cents = CashCents(result->paid);
    if (paid_cents < due_cents) {
        const String text = TranslateFormat(
            "The cash machine took %s of %s due. The sale is not closed: give the money back or take the "
            "rest "
            "by hand.",
            FormatMoney(result->paid).CStr(), FormatMoney(due).CStr());
        TellOperator(text);
        if (const std::optional<DeviceMoneyRecord> record =
                FindDeviceMoney(payments.transaction.View(), table.state.table_number))
            CloseDeviceMoney(record->number, DeviceMoneyState::Told, text.View());
        return false;
    }
    const double change = CentsToMoney(paid_cents - due_cents);
    const int32_t short_cents = paid_cents - due_cents - CashCents(result->change);
    if (short_cents > 0 && !result->short_change_told) {
        const String text =
            TranslateFormat("The cash machine did not pay out %s of the change. Please pay it by hand.",
                            FormatMoney(CentsToMoney(short_cents)).CStr());
        TellOperator(text, false);
    }
    payments.change = change;
    lines[*cash_at].value = CentsToMoney(paid_cents);
    if (std::fabs(change) > kEpsilon) {
        PaymentLine change_line = lines[*cash_at];
        change_line.value = -change;
        lines.push_back(change_line);
    }
    payments.SetLines(std::move(lines));
    return true;
}

bool CashRecvRefund(double amount, const Mesa* table) {
    const uint32_t machine = FindTerminalCashMachine(CashMode::Refund);
    if (machine == 0) return true;
    const std::optional<CashResult> result = CashPaymentDialog(table, machine, CashMode::Refund, amount);
    // Not "pay it by hand" while the machine may have paid: the operator's answer settles that.
    return result && (result->code == CashResultCode::Done || result->outcome_unknown);
}

void SetCashAbandonQuestion(std::function<bool(const char* question)> ask) {
    AbandonQuestion() = std::move(ask);
}

void ConnectCashPayments() {
    AddPaymentStep(PaymentStepKind::CashMachine, "cash machine", [](Mesa& document, PaymentSet& payments) {
        return CashRecvSale(payments, document) ? PaymentStepResult::Passed : PaymentStepResult::Failed;
    });
    SetCreditCashRefund([](double amount) { return CashRecvRefund(amount, nullptr); });
    // Money a machine took for a sale that was not booked, or holds from an operation that did not
    // end, is paid back out by the same machine.
    SetDeviceMoneyHandBack(DeviceMoneyKind::CashSale, [](const DeviceMoneyRecord& record) {
        const double held = record.taken - record.returned;
        if (held <= kEpsilon) return true;
        const std::optional<CashResult> result =
            CashPaymentDialog(FindMesa(record.table), record.device, CashMode::Refund, held, {}, &record);
        return result && result->code == CashResultCode::Done;
    });
    ConnectCashMachineMenus();
}

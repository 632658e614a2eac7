#include "payments/ingenico/ingenico.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "devices/framework/device_registry.h"
#include "devices/links/device_connection.h"
#include "devices/protocol/wire.h"
#include "devices/settings/settings_form.h"
#include "foundation/core/error_types.h"
#include "foundation/format/money.h"
#include "foundation/format/numbers.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/translation/translate.h"
#include "payments/ingenico/ingenico_protocol.h"
#include "sales/payment/device_money_recovery.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/label.h"
#include "ui/window/window.h"

namespace {

using ingenico::AnswerGroup;
using ingenico::Field;

constexpr SettingChoice kPrintChoices[] = {
    {"TPA only\aTPA", 1},
    {"TPA and POS\aTPA", 3},
    {"POS only\aTPA", 4},
};

bool PosPrints(const SettingsSheet& sheet) { return sheet.IntValue("PRINT_RECEIPT") != 1; }

constexpr SettingRow kRows[] = {
    {"NAME", "Name", SettingKind::Text, 30, "Ingenico"},
    {"TIME_OUT", "Timeout (seconds)", SettingKind::Number, 5, "240"},
    {"AUTO_REFUND", "Automatic Refund\aTPA", SettingKind::Check, 1, "0"},
    {"PRINT_RECEIPT", "Print receipt\aTPA", SettingKind::Choice, 1, "1", kPrintChoices},
    {"FULL_RECEIPT", "Full Layout Receipt\aTPA", SettingKind::Check, 1, "1", {}, PosPrints},
    {"SHOW_CLOSE_OPEN_ACK", "Show Acknowledge\aTPA", SettingKind::Check, 1, "0"},
};
constexpr SettingsForm kForm("TPA Ingenico\aTPA", kRows);

void SetDefaults(DeviceConfig& config) {
    kForm.WriteDefaults(config);
    config.SetInt("PAYMENT_METHOD", 999999);
    config.SetInt("DISTINGUISH_BY_SIBS_CONTRACT", 0);
    config.SetInt("CASHIER", 0);
    config.SetInt("NOWAIT_PURCHASE_RESPONSE", 0);
}

constexpr TerminalCommand kCommands[] = {
    {"QUERY", TerminalCommandKind::Query},         {"EPAY", TerminalCommandKind::Payment},
    {"EPAY_CLOSE", TerminalCommandKind::Payment},  {"EPAY_OPEN", TerminalCommandKind::Payment},
    {"EPAY_REFUND", TerminalCommandKind::Payment}, {"SHOWMESSAGE", TerminalCommandKind::ShowMessage},
};

Ingenico::RefundForm& RefundFormHook() {
    static Ingenico::RefundForm form;
    return form;
}

constexpr Field kResultText{13, 16};
constexpr int kLeftoverAnswerMs = 15000;

// The driver decides about a frame outside an answer: a purchase answer is taken, anything else
// refused.
ExchangeOptions ExchangeOptionsWithLeftovers() {
    ExchangeOptions options = ingenico::LinkOptions(240);
    options.outside_answer = FrameOutsideAnswer::Deliver;
    return options;
}
constexpr Field kAnswerPrint{6, 1};

// Reads "dd/mm/yyyy" (or "yyyy-mm-dd", "yyyymmdd") into the refund's date.
void ReadDate(std::string_view text, IngenicoRefund& refund) {
    const std::string copy(text);
    int a = 0, b = 0, c = 0;
    if (std::sscanf(copy.c_str(), "%d/%d/%d", &a, &b, &c) == 3) {
        refund.day = a, refund.month = b, refund.year = c;
    } else if (std::sscanf(copy.c_str(), "%d-%d-%d", &a, &b, &c) == 3) {
        refund.year = a, refund.month = b, refund.day = c;
    } else if (copy.size() == 8 && std::sscanf(copy.c_str(), "%4d%2d%2d", &a, &b, &c) == 3) {
        refund.year = a, refund.month = b, refund.day = c;
    }
}

bool RefundComplete(const IngenicoRefund& refund) {
    return refund.amount > 0 && refund.pinpad_id > 0 && refund.year > 0 && refund.month > 0 && refund.day > 0;
}

// The 30 characters of a refund request after its head.
std::string RefundTail(const IngenicoRefund& refund) {
    char text[64];
    std::snprintf(text, sizeof text, "%08lld%08d%04d%02d%02d%02d%02d%02d",
                  static_cast<long long>(ingenico::AmountCents(refund.amount)), refund.pinpad_id % 100000000,
                  refund.year % 10000, refund.month % 100, refund.day % 100, refund.hours % 100,
                  refund.minutes % 100, refund.seconds % 100);
    return std::string(text, 30);
}

// What an answer of the group tells the operator when it comes for another request.
const char* AnswerKindText(AnswerGroup group) {
    switch (group) {
        case AnswerGroup::Purchase:
            return Translate("a purchase answer\aTPA");
        case AnswerGroup::OpenPeriod:
            return Translate("an open period answer\aTPA");
        case AnswerGroup::ClosePeriod:
            return Translate("a close period answer\aTPA");
        case AnswerGroup::Refund:
            return Translate("a refund answer: money may have gone back to a card\aTPA");
        default:
            return Translate("a status answer\aTPA");
    }
}

}  // namespace

void Ingenico::SetRefundForm(RefundForm form) { RefundFormHook() = std::move(form); }

Ingenico::Ingenico()
    : PaymentTerminal(kCommands), exchange_(ingenico::LinkRule(), ExchangeOptionsWithLeftovers()) {}

void Ingenico::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    const int seconds = kForm.IntValue(config, "TIME_OUT");
    exchange_.SetAnswerTime((seconds > 0 ? seconds : 240) * 1000);
    const String& print = config.GetString("PRINT_RECEIPT");
    print_mode_ = print.IsEmpty() ? '1' : print.CStr()[0];
    show_acknowledgements_ = config.GetInt("SHOW_CLOSE_OPEN_ACK") != 0;
    full_receipt_ = kForm.IntValue(config, "FULL_RECEIPT") != 0;
    no_wait_purchase_ = config.GetInt("NOWAIT_PURCHASE_RESPONSE") != 0;
}

std::vector<uint8_t> Ingenico::StatusRequest() const {
    WireWriter out;
    out.Text("M00002G8");
    return out.Take();
}

std::vector<uint8_t> Ingenico::OperationRequest(const char* id, std::string_view tail) const {
    WireWriter out;
    // The close of the period is always printed by the terminal.
    const char print = (print_mode_ == '1' && std::string_view(id) == "P042") ? '3' : print_mode_;
    ingenico::WriteRequestHead(out, id, "00", print, "02");
    out.Text(tail);
    return out.Take();
}

StartResult Ingenico::StartFromRequest(const XmlNode& request, String& reason) {
    const String name = request.GetText("command.name", "");
    if (name == "epay") {
        const int64_t cents = ingenico::AmountCents(request.GetDouble("data.value", 0));
        if (cents < 0) {
            reason = Translate("Invalid ammount\aTPA");
            return StartResult::Refused;
        }
        char digits[32];
        std::snprintf(digits, sizeof digits, "%08lld", static_cast<long long>(cents));
        Begin(Operation::Purchase, OperationRequest("P051", digits));
        return StartResult::Started;
    }
    if (name == "epay_open") {
        status_ok_ = false;
        Begin(Operation::OpenPeriod, OperationRequest("P001", ""));
        return StartResult::Started;
    }
    if (name == "epay_close") {
        Begin(Operation::ClosePeriod, OperationRequest("P042", ""));
        return StartResult::Started;
    }
    if (name == "epay_refund") {
        const std::optional<std::string> tail = IngenicoRefundTail(&request);
        if (!tail) {
            reason = IngenicoRefundRefusal(request);
            return StartResult::Refused;
        }
        Begin(Operation::Refund, OperationRequest("P061", *tail));
        return StartResult::Started;
    }
    return StartResult::Refused;
}

static std::optional<IngenicoRefund> AskIngenicoRefund(const IngenicoRefund& preset) {
    if (RefundFormHook()) return RefundFormHook()(preset);
    constexpr int kOk = 1, kCancel = 2;
    Window window(18, 11, 25, 23, Translate("Electronic Refund (TPA)\aTPA"));
    Edit amount(&window, 1, 1, 23, "", static_cast<int>(EditType::Money), true, 11, Translate("Amount\aTPA"),
                0, 6, false, 0);
    Edit pinpad(&window, 1, 5, 23, "", static_cast<int>(EditType::WholeNumber), true, 12,
                Translate("Pinpad's Id\aTPA"), 0, 8, false, 0);
    Edit date(&window, 1, 9, 11, "", static_cast<int>(EditType::Date), true, 13, Translate("Date"), 0, 8,
              false, 0);
    Edit time(&window, 13, 9, 11, "", static_cast<int>(EditType::Time), true, 14, Translate("Time"), 0, 6,
              false, 0);
    Button ok(&window, 13, 16, 11, 6, Translate("Ok"), kOk, 511, 0);
    Button cancel(&window, 1, 16, 11, 6, Translate("Cancel"), kCancel, 767, 0);
    if (preset.amount > 0) amount.SetDouble(preset.amount);
    if (preset.year > 0) {
        date.SetText(String::Format("%02d/%02d/%04d", preset.day, preset.month, preset.year).CStr());
        time.SetText(String::Format("%02d:%02d:%02d", preset.hours, preset.minutes, 0).CStr());
    }
    window.show(false);
    std::optional<IngenicoRefund> result;
    for (;;) {
        IngenicoRefund entered;
        entered.amount = amount.GetDouble();
        entered.pinpad_id = pinpad.GetInt();
        ReadDate(date.GetText().View(), entered);
        const bool time_given = std::sscanf(time.GetText().CStr(), "%d:%d:%d", &entered.hours,
                                            &entered.minutes, &entered.seconds) >= 2;
        const bool complete = RefundComplete(entered) && time_given;
        ok.SetEnableState(complete);
        const int code = Window::DoEvents(&window, 0, 0, 200);
        if (code == kCancel) break;
        if (code == kOk && complete) {
            result = entered;
            break;
        }
    }
    window.hide();
    return result;
}

std::optional<std::string> IngenicoRefundTail(const XmlNode* request) {
    // The refunded payment's pinpad id is known only to the operator.
    if (request && IsUnattendedCommand(*request)) return std::nullopt;
    IngenicoRefund preset;
    if (request) {
        preset.amount = request->GetDouble("data.original_amount", 0);
        ReadDate(request->GetText("data.original_receipt_date", "").View(), preset);
        const String time = request->GetText("data.original_receipt_time", "");
        (void)std::sscanf(time.CStr(), "%d:%d", &preset.hours, &preset.minutes);
    }
    const std::optional<IngenicoRefund> refund = AskIngenicoRefund(preset);
    if (!refund || ingenico::AmountCents(refund->amount) <= 0) return std::nullopt;
    return RefundTail(*refund);
}

void Ingenico::NoteBusyRefusal(std::string_view name) const {
    Log(LogCategory::Device, 4, " <<< PINPAD BUSY (cmd '%s' refused) >>>\r\n", std::string(name).c_str());
}

const char* IngenicoRefundRefusal(const XmlNode& request) {
    return IsUnattendedCommand(request) ? Translate("Electronic refund needs the operator at the till\aTPA")
                                        : Translate("Operator canceled electronic refund\aTPA");
}

void Ingenico::Begin(Operation operation, std::vector<uint8_t> message) {
    operation_ = operation;
    message_ = std::move(message);
    // The request's three-digit number, as the terminal is sent it.
    NoteReference(std::string(message_.begin() + std::min<size_t>(7, message_.size()),
                              message_.begin() + std::min<size_t>(10, message_.size())));
    early_replied_ = false;
    open_receipt_pending_ = false;
    show_purchase_ack_ = 1;
    SendNext();
    exchange_.ResetAttempts();
}

void Ingenico::SendNext() {
    sent_request_ = status_ok_;
    if (status_ok_)
        exchange_.Send(message_);
    else
        exchange_.Send(StatusRequest());
}

void Ingenico::End() {
    operation_ = Operation::None;
    sent_request_ = false;
    early_replied_ = false;
    open_receipt_pending_ = false;
    waiting_ = false;
    show_purchase_ack_ = 1;
    exchange_.Stop();
}

void Ingenico::StopOperation() {
    status_ok_ = false;
    End();
}

void Ingenico::AddReplyFields(XmlNode& data) { data.AddInt(String("show_purchase_ack"), show_purchase_ack_); }

bool Ingenico::RequestTaken() const { return sent_request_ && exchange_.MessageTaken(); }

double Ingenico::RequestAmount() const {
    if (operation_ != Operation::Purchase && operation_ != Operation::Refund) return 0;
    const WireReader message(message_);
    return static_cast<double>(ingenico::CutNumber(message, {16, 8})) / 100;
}

String Ingenico::Error(int code) {
    waiting_ = false;
    status_ok_ = false;
    return ingenico::ErrorText(code);
}

void Ingenico::Report(bool success, const String& reason, double paid) {
    if (early_replied_) {
        // The sale was answered already: only a failure is news, and it must be seen.
        if (!success) {
            QueueError(ErrorType::Hardware,
                       String::Format("%s (%s)", reason.CStr(), FormatMoney(RequestAmount()).CStr()).CStr());
        }
        Finish({success, paid, String()});
    } else {
        Finish({success, paid, reason});
    }
    End();
}

bool Ingenico::SettleDeviceMoney(const DeviceMoneyRecord& record, DeviceMoneySettled settled) {
    if (IsBusy() || record.kind != DeviceMoneyKind::CardPayment) return false;
    settled_ = std::move(settled);
    leftover_amount_ = record.amount;
    leftover_.emplace(ingenico::LinkRule());
    // Longer than the terminal's three sends of one answer, four seconds apart.
    leftover_time_.Start(kLeftoverAnswerMs);
    return true;
}

void Ingenico::SettleStep() {
    DeviceLinkEnd* link = Input(0);
    DeviceMoneyOutcome outcome;
    bool ended = leftover_time_.HasPassed();
    for (int byte = link ? link->ReadByte() : -1; byte >= 0 && !ended; byte = link->ReadByte()) {
        if (leftover_->Feed(static_cast<uint8_t>(byte)) != ScanEvent::Frame) continue;
        const WireReader answer(leftover_->Payload());
        if (ingenico::GroupOf(answer) != AnswerGroup::Purchase ||
            !ingenico::ResultCode(answer, AnswerGroup::Purchase))
            continue;
        const bool approved = ingenico::IsSuccess(answer, AnswerGroup::Purchase);
        Log(LogCategory::Device, 1, "Ingenico answer %s result %s of before the restart taken",
            answer.TextAt(0, 4).c_str(), answer.TextAt(10, 3).c_str());
        outcome.answer =
            approved ? DeviceMoneyOutcome::Answer::Approved : DeviceMoneyOutcome::Answer::Refused;
        outcome.taken = approved ? leftover_amount_ : 0;
        outcome.text = String(ingenico::SuccessText(ingenico::Cut(answer, kResultText), true, false));
        // Recorded first, then the terminal hears that the till has its answer.
        ended = true;
        DeviceMoneySettled settled = std::move(settled_);
        settled_ = nullptr;
        leftover_.reset();
        settled(outcome);
        exchange_.Acknowledge(link);
        return;
    }
    if (!ended) return;
    DeviceMoneySettled settled = std::move(settled_);
    settled_ = nullptr;
    leftover_.reset();
    settled(outcome);  // nothing came: unknown, the operator is asked
}

void Ingenico::TakeLeftover(const std::vector<uint8_t>& message) {
    const WireReader answer(message);
    if (ingenico::GroupOf(answer) != AnswerGroup::Purchase ||
        !ingenico::ResultCode(answer, AnswerGroup::Purchase)) {
        exchange_.Refuse(Input(0));
        return;
    }
    const bool approved = ingenico::IsSuccess(answer, AnswerGroup::Purchase);
    Log(LogCategory::Device, 1, "Ingenico answer %s result %s that no purchase awaits taken",
        answer.TextAt(0, 4).c_str(), answer.TextAt(10, 3).c_str());
    // Recorded first, then the terminal hears that the till has its answer.
    if (const std::optional<DeviceMoneyRecord> record = CurrentDeviceMoney(InstanceId());
        record && record->kind == DeviceMoneyKind::CardPayment) {
        DeviceMoneyOutcome outcome;
        outcome.answer =
            approved ? DeviceMoneyOutcome::Answer::Approved : DeviceMoneyOutcome::Answer::Refused;
        outcome.taken = approved ? record->amount : 0;
        outcome.text = String(ingenico::SuccessText(ingenico::Cut(answer, kResultText), true, false));
        ::SettleDeviceMoney(record->number, outcome);
    } else {
        // The answer names no amount: the operator checks the terminal's last operation.
        const String text = TranslateFormat(
            "The card terminal answered a purchase that no payment awaits: %s, amount not given (%s)\aTPA",
            approved ? Translate("approved\aTPA") : Translate("refused\aTPA"), answer.TextAt(10, 3).c_str());
        Log(LogCategory::Device, 1, "Ingenico: %s", text.CStr());
        QueueError(ErrorType::Hardware, text.CStr());
    }
    exchange_.Acknowledge(Input(0));
}

void Ingenico::Poll() {
    if (IsAsking()) return;
    if (settled_) {
        SettleStep();
        return;
    }
    switch (exchange_.Step(Input(0))) {
        case ExchangeEvent::Frame:
            if (operation_ != Operation::None && exchange_.AwaitsAnswer())
                HandleFrame(exchange_.Payload());
            else if (operation_ != Operation::None)
                exchange_.Refuse(Input(0));
            else
                TakeLeftover(exchange_.Payload());
            return;
        case ExchangeEvent::GaveUp: {
            const char* text =
                exchange_.Answered() ? "Terminal Period Close\aTPA" : "Terminal is not responding\aTPA";
            status_ok_ = false;
            DiscardUnsent();
            Report(false, String(Translate(text)));
            return;
        }
        case ExchangeEvent::AnswerTimeOut:
            TimeOut();
            return;
        case ExchangeEvent::Acknowledged:
        case ExchangeEvent::None:
            return;
    }
}

void Ingenico::TimeOut() {
    status_ok_ = false;
    const double amount = RequestAmount();
    if (early_replied_) {
        // The sale's table is closed already: there is nothing to ask, only something to check.
        QueueError(ErrorType::Hardware, String::Format("%s (%s)", Translate("Communication Timeout\aTPA"),
                                                       FormatMoney(amount).CStr())
                                            .CStr());
        Finish({false, 0, String()});
    } else if (RequestTaken()) {
        FinishUnknown(amount);
    } else {
        // Only the status request went unanswered: the operation never reached the terminal.
        Finish({false, 0, String(Translate("Communication Timeout\aTPA"))});
    }
    End();
}

void Ingenico::HandleFrame(const std::vector<uint8_t>& message) {
    frame_ = message;
    const WireReader answer(message);
    AnswerGroup group = ingenico::GroupOf(answer);
    if (group > AnswerGroup::KeepAlive) group = AnswerGroup::Unknown;  // ids of the newer terminals
    if (group == AnswerGroup::Unknown) {
        if (ingenico::ErrorCodeBody(answer) <= 0) return;  // not an answer: neither ACK nor NAK
        exchange_.Acknowledge(Input(0));
        // The body's digits, read in base 10, select the text.
        const std::string digits = answer.TextAt(0, answer.Size());
        Report(false, Error(std::atoi(digits.c_str())));
        return;
    }
    if (group == AnswerGroup::KeepAlive) {
        exchange_.Acknowledge(Input(0));
        return;
    }
    // An answer too short to hold its result code is not taken.
    if (!ingenico::ResultCode(answer, group)) return;
    // A purchase's answer is durable before the terminal hears that the till has it.
    if (group == AnswerGroup::Purchase && AwaitedGroup() == AnswerGroup::Purchase)
        NoteAnswer(ingenico::IsSuccess(answer, group), RequestAmount());
    exchange_.Acknowledge(Input(0));
    if (group != AwaitedGroup()) {
        StrayAnswer(answer, group);
        return;
    }
    const bool good = ingenico::IsSuccess(answer, group);
    Log(LogCategory::Device, 4, "Ingenico answer %s result %s (%d bytes)", answer.TextAt(0, 4).c_str(),
        answer.TextAt(ingenico::ResultOffset(group), 3).c_str(), answer.Size());
    switch (group) {
        case AnswerGroup::Status:
            StatusAnswer(answer, good);
            return;
        case AnswerGroup::Purchase:
            PurchaseAnswer(answer, good);
            return;
        case AnswerGroup::OpenPeriod:
        case AnswerGroup::ClosePeriod:
            PeriodAnswer(answer, group == AnswerGroup::OpenPeriod, good);
            return;
        case AnswerGroup::Refund:
            RefundAnswer(answer, good);
            return;
        default:
            return;
    }
}

ingenico::AnswerGroup Ingenico::AwaitedGroup() const {
    if (!sent_request_) return AnswerGroup::Status;
    switch (operation_) {
        case Operation::Purchase:
            return AnswerGroup::Purchase;
        case Operation::OpenPeriod:
            return AnswerGroup::OpenPeriod;
        case Operation::ClosePeriod:
            return AnswerGroup::ClosePeriod;
        case Operation::Refund:
            return AnswerGroup::Refund;
        case Operation::None:
            break;
    }
    return AnswerGroup::Unknown;
}

void Ingenico::StrayAnswer(const WireReader& answer, AnswerGroup group) {
    // The answer of another kind than the request's says nothing about this operation, which goes
    // on waiting for its own answer; nor is the request sent again, for the terminal has it.
    const std::string id = answer.TextAt(0, 4);
    const std::string result = answer.TextAt(ingenico::ResultOffset(group), 3);
    Log(LogCategory::Device, 4, "Ingenico answer %s result %s does not answer the request: ignored",
        id.c_str(), result.c_str());
    if (group == AnswerGroup::Status) return;  // the terminal's state only: nothing happened
    QueueError(
        ErrorType::Hardware,
        String::Format("%s: %s (%s %s)", Translate("The card terminal sent an answer of another kind\aTPA"),
                       AnswerKindText(group), id.c_str(), result.c_str())
            .CStr());
}

void Ingenico::StatusAnswer(const WireReader& answer, bool good) {
    const bool open = operation_ == Operation::OpenPeriod;
    if (good) {
        status_ok_ = true;
        status_record_.assign(frame_.begin(), frame_.end());
        if (open && !open_receipt_pending_)
            Report(true,
                   show_acknowledgements_ ? String(Translate("Period is already opened\aTPA")) : String());
    } else {
        status_ok_ = false;
        const int code = ingenico::ResultCode(answer, AnswerGroup::Status).value_or(0);
        if (operation_ == Operation::ClosePeriod && code == 4)
            Report(true,
                   show_acknowledgements_ ? String(Translate("Period is already closed\aTPA")) : String());
        else if (!(open && code == 4))
            Report(false, Error(code));
    }
    if (open_receipt_pending_) {
        open_receipt_pending_ = false;
        const WireReader record(open_record_);
        if (print_mode_ != '1' && (record.At(6) == '3' || record.At(6) == '4')) PrintOpenPeriodReceipt();
        waiting_ = false;
        Report(true, show_acknowledgements_
                         ? ingenico::SuccessText(ingenico::Cut(record, kResultText), false, false)
                         : String());
    }
    if (operation_ == Operation::None) return;  // the outcome was given
    switch (operation_) {
        case Operation::Purchase:
            if (no_wait_purchase_ && !early_replied_) {
                // The sale is answered now; the terminal's own answer is shown when it fails.
                show_purchase_ack_ = 0;
                Finish({true, RequestAmount(), String(), false});
                show_purchase_ack_ = 1;
                BeginMenuOperation();
                early_replied_ = true;
            }
            SendNext();
            return;
        case Operation::ClosePeriod:
        case Operation::Refund:
            SendNext();
            return;
        case Operation::OpenPeriod:
            status_ok_ = true;
            SendNext();
            return;
        case Operation::None:
            return;
    }
}

void Ingenico::PurchaseAnswer(const WireReader& answer, bool good) {
    const double paid = RequestAmount();
    if (!good) {
        Report(false, Error(ingenico::ResultCode(answer, AnswerGroup::Purchase).value_or(0)), paid);
        return;
    }
    if (print_mode_ != '1' && (answer.At(6) == '3' || answer.At(6) == '4')) PrintPurchaseReceipt(frame_);
    Report(true, ingenico::SuccessText(ingenico::Cut(answer, kResultText), false, false), paid);
}

void Ingenico::PeriodAnswer(const WireReader& answer, bool open, bool good) {
    if (!good) {
        Report(false,
               Error(ingenico::ResultCode(answer, open ? AnswerGroup::OpenPeriod : AnswerGroup::ClosePeriod)
                         .value_or(0)));
        return;
    }
    const bool terminal_printed = answer.At(6) == '1';
    const std::span<const uint8_t> bytes = frame_;
    if (terminal_printed) {
        waiting_ = false;
        Report(true, show_acknowledgements_
                         ? ingenico::SuccessText(ingenico::Cut(answer, kResultText), false, false)
                         : String());
        return;
    }
    if (open) {
        // The receipt data is kept; the status request that follows gives the outcome.
        open_record_.assign(bytes.begin(), bytes.end());
        open_receipt_pending_ = true;
        status_ok_ = false;
        SendNext();
        return;
    }
    close_record_.assign(bytes.begin(), bytes.end());
    const WireReader record(close_record_);
    if (print_mode_ != '1' && (record.At(6) == '3' || record.At(6) == '4')) PrintClosePeriodReceipt();
    waiting_ = false;
    Report(true, show_acknowledgements_
                     ? ingenico::SuccessText(ingenico::Cut(answer, kResultText), false, false)
                     : String());
}

void Ingenico::RefundAnswer(const WireReader& answer, bool good) {
    waiting_ = false;
    if (!good) {
        Report(false, Error(ingenico::ResultCode(answer, AnswerGroup::Refund).value_or(0)));
        return;
    }
    if (answer.At(6) == '3' || answer.At(6) == '4') PrintRefundReceipt(frame_);
    Report(true, String());
}

int Ingenico::Control(std::span<const uint8_t> message) {
    if (IsBusy()) return 5;
    if (message.empty()) return 0;
    if (message[0] == 1) {
        BeginMenuOperation();
        Begin(Operation::ClosePeriod, OperationRequest("P042", ""));
    } else if (message[0] == 2) {
        BeginMenuOperation();
        status_ok_ = false;
        Begin(Operation::OpenPeriod, OperationRequest("P001", ""));
    }
    return 0;
}

void Ingenico::OperatorMenu() {
    constexpr int kOpen = 1, kClose = 2, kRefund = 3;
    int code = -1;
    {
        Window window(15, 21, 34, 9, "Ingenico");
        Button open(&window, 1, 1, 10, 6, Translate("Open\\Period\aTPA"), kOpen, 511, 0);
        Button close(&window, 12, 1, 10, 6, Translate("Close\\Period\aTPA"), kClose, 511, 0);
        Button refund(&window, 23, 1, 10, 6, Translate("Refund\aTPA"), kRefund, 511, 0);
        window.show(false);
        code = Window::DoEvents(&window, 0, 0, 0);
        window.hide();
    }
    if (code < kOpen || code > kRefund) return;
    if (IsBusy()) {
        QueueError(ErrorType::Hardware, Translate("Terminal busy. Try again later\aTPA"));
        return;
    }
    if (code == kOpen) {
        BeginMenuOperation();
        status_ok_ = false;
        Begin(Operation::OpenPeriod, OperationRequest("P001", ""));
        WaitWindow("Open Accounting Period...\aTPA");
    } else if (code == kClose) {
        BeginMenuOperation();
        Begin(Operation::ClosePeriod, OperationRequest("P042", ""));
        WaitWindow("Close Accounting Period...\aTPA");
    } else {
        const std::optional<std::string> tail = IngenicoRefundTail(nullptr);
        if (!tail) return;
        BeginMenuOperation();
        Begin(Operation::Refund, OperationRequest("P061", *tail));
        WaitWindow("Refund...\aTPA");
    }
}

void Ingenico::WaitWindow(const char* text) {
    if (RefundFormHook()) return;  // tests run the poll themselves
    waiting_ = true;
    Window window(11, 17, 40, 8, Translate("Message\aTPA"));
    Label title(&window, 1, 1, Translate("Processing electronic account operation\aTPA"), 3, 255, 0, 0);
    Label line(&window, 1, 5, Translate(text), 1, 255, 0, 0);
    window.show(false);
    while (waiting_ && IsBusy()) (void)Window::DoEvents(&window, 0, 0, 100);
    window.hide();
}

const DeviceType kIngenicoType{
    Ingenico::kTypeId,
    "Ingenico",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<Ingenico>(); },
    nullptr,
    SetDefaults,
    0,
    1,
    81,
    99,
    &kForm};

#include "payments/netpay/netpay.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "devices/framework/device_registry.h"
#include "devices/protocol/wire.h"
#include "documents/jobs/print_job.h"
#include "foundation/core/error_types.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"
#include "payments/netpay/netpay_dialogs.h"
#include "payments/netpay/netpay_slips.h"
#include "payments/terminal/dle_link.h"
#include "ui/dialogs/message_boxes.h"

using netpay::kAmount;
using netpay::kAuthCode;
using netpay::kReplyOperation;
using netpay::kReplySequence;
using netpay::kReprinted;
using netpay::kResult;

namespace {

constexpr TerminalCommand kCommands[] = {
    {"QUERY", TerminalCommandKind::Query},
    {"EPAY", TerminalCommandKind::Payment},
    {"SHOWMESSAGE", TerminalCommandKind::ShowMessage},
};

// The answers the terminal sends, by their first five characters.
enum class Message : uint8_t { Cancel, Reset, Switch, Busy, Reply, Debug };
struct MessageRow {
    const char* prefix;
    Message message;
};
constexpr MessageRow kMessages[] = {
    {"SWTCH", Message::Switch}, {"RESET", Message::Reset}, {"BUSY ", Message::Busy},
    {"CANCL", Message::Cancel}, {"DEBUG", Message::Debug}, {"REPLY", Message::Reply},
};

ExchangeOptions Options() {
    ExchangeOptions options;
    options.sends = 3;
    options.ack_ms = 2000;
    options.answer_ms = 240000;
    options.ack_pause_ms = 100;
    options.ack_resets_attempts = true;
    // Frames outside an answer are the driver's to take or ignore.
    options.outside_answer = FrameOutsideAnswer::Deliver;
    return options;
}

std::vector<uint8_t> Header(std::string_view operation) {
    WireWriter writer;
    writer.Text(operation);
    writer.U16BigEndian(0);
    return writer.Take();
}

}  // namespace

void Netpay::PrintPurchase(const WireReader& reply) {
    const char* title = Translate("PURCHASE\aLEN 20");
    PrintSlip(netpay::SaleSlip(reply, title, true), 1);
    PrintSlip(netpay::SaleSlip(reply, title, false), 1);
}

void Netpay::PrintRefund(const WireReader& reply) {
    PrintSlip(netpay::SaleSlip(reply, Translate("REFUND\aLEN 20"), true), 2);
}

void Netpay::PrintAccount(const WireReader& reply) { PrintSlip(netpay::AccountReport(reply), 1); }

Netpay::Netpay() : PaymentTerminal(kCommands), exchange_(DleFrameRule(), Options()) {}

void Netpay::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    // A new configuration while an operation runs keeps the sequence that operation uses.
    if (!IsBusy()) sequence_ = static_cast<uint16_t>(config.Has("sequence") ? config.GetInt("sequence") : 0);
}

void Netpay::SetSequenceBytes() {
    if (message_.size() < 5) return;
    message_[3] = static_cast<uint8_t>(sequence_ >> 8);
    message_[4] = static_cast<uint8_t>(sequence_ & 0xFF);
}

std::string Netpay::SequenceText() const { return std::to_string(sequence_); }

void Netpay::SetState(State next) {
    static constexpr const char* kNames[] = {"IDLE", "PURCHASE", "REFUND", "ACCOUNT CLOSE", "REPRINT"};
    if (next == state_) return;
    state_ = next;
    Log(LogCategory::Device, 4, "Netpay state %s", kNames[static_cast<int>(next)]);
}

void Netpay::Begin(State operation, const std::vector<uint8_t>& message) {
    SetState(operation);
    message_ = message;
    // A sequence that an unsettled payment was sent with is never used again for a new request.
    for (int skipped = 0; skipped < 16 && KeyHeld(SequenceText()); ++skipped) ++sequence_;
    SetSequenceBytes();
    NoteReference(SequenceText());
    // An answer left from an earlier operation is never this one's.
    answer_ = Answer::None;
    reply_.clear();
    exchange_.Send(message_);
    unsent_ = true;
}

StartResult Netpay::StartFromRequest(const XmlNode& request, String& reason) {
    if (request.GetText("command.name", "") != "epay") return StartResult::Refused;
    cents_ = EightDigitCents(request.GetDouble("data.value", 0));
    if (cents_ < 0) {
        reason = Translate("Invalid ammount\aTPA");
        return StartResult::Refused;
    }
    WireWriter purchase;
    purchase.Bytes(Header("PAY"));
    (void)purchase.Digits(cents_, 8);
    Begin(State::Purchase, purchase.Take());
    return StartResult::Started;
}

bool Netpay::MenuStartAllowed() {
    if (!IsBusy()) return true;
    QueueError(ErrorType::Hardware, Translate("Terminal busy. Try again later"));
    return false;
}

bool Netpay::StartMenuPurchase(double amount) {
    if (!MenuStartAllowed()) return false;
    cents_ = EightDigitCents(amount);
    if (cents_ < 0) {
        QueueError(ErrorType::Hardware, Translate("Invalid ammount\aTPA"));
        return false;
    }
    WireWriter purchase;
    purchase.Bytes(Header("PAY"));
    (void)purchase.Digits(cents_, 8);
    BeginMenuOperation();
    Begin(State::Purchase, purchase.Take());
    return true;
}

bool Netpay::StartRefund(const RefundData& refund) {
    if (!MenuStartAllowed()) return false;
    cents_ = EightDigitCents(refund.amount);
    if (cents_ < 0 || refund.tml < 0 || refund.tml > 99999999) {
        QueueError(ErrorType::Hardware, Translate("Invalid ammount\aTPA"));
        return false;
    }
    WireWriter message;
    message.Bytes(Header("REF"));
    (void)message.Digits(cents_, 8);
    if (refund.tml > 0)
        (void)message.Digits(refund.tml, 8);
    else
        message.FixedText("", 8, '\0');
    if (refund.date.size() == 8)
        message.FixedText(refund.date, 8);
    else
        message.FixedText("", 8, '\0');
    if (!refund.auth_code.empty())
        message.RightText(refund.auth_code, 6, '0');
    else
        message.FixedText("", 6, '\0');
    BeginMenuOperation();
    Begin(State::Refund, message.Take());
    return true;
}

bool Netpay::StartAccountClose() {
    if (!MenuStartAllowed()) return false;
    BeginMenuOperation();
    Begin(State::AccountClose, Header("COP"));
    return true;
}

bool Netpay::StartReprint() {
    if (!MenuStartAllowed()) return false;
    BeginMenuOperation();
    Begin(State::Reprint, Header("RPR"));
    return true;
}

bool Netpay::SettleDeviceMoney(const DeviceMoneyRecord& record, DeviceMoneySettled settled) {
    if (IsBusy() || record.kind != DeviceMoneyKind::CardPayment) return false;
    settled_ = std::move(settled);
    settle_cents_ = MoneyToCents(record.amount);
    settle_outcome_ = {};
    Begin(State::Reprint, Header("RPR"));
    return true;
}

void Netpay::StopOperation() { End({}); }

void Netpay::EndSession() {
    SetState(State::Idle);
    answer_ = Answer::None;
    exchange_.Stop();
}

void Netpay::End(const TerminalOutcome& outcome) {
    // Nothing is left unsent here: the paths that give up on the terminal drop it themselves.
    if (!settled_) {
        EndOperation(outcome, Unsent::Keep);
        return;
    }
    // The answer about a payment of before the restart goes to its record, not to a request.
    DeviceMoneySettled settled = std::move(settled_);
    settled_ = nullptr;
    EndSession();
    settled(settle_outcome_);
}

void Netpay::Poll() {
    if (IsAsking()) return;
    const ExchangeEvent event = exchange_.Step(Input(0));
    // Unless a frame arrived first, the step sent what was waiting.
    if (event != ExchangeEvent::Frame) unsent_ = false;
    switch (event) {
        case ExchangeEvent::Frame:
            HandleFrame(exchange_.Payload());
            break;
        case ExchangeEvent::GaveUp:
            DiscardUnsent();
            End({false, 0, String(Translate("The Netpay terminal is not responding"))});
            return;
        case ExchangeEvent::AnswerTimeOut:
            // The terminal took the request: a purchase may have been charged.
            if (state_ == State::Purchase && !settled_) FinishUnknown(RequestAmount());
            End({});
            return;
        case ExchangeEvent::Acknowledged:
        case ExchangeEvent::None:
            break;
    }
    // An answer to the request that went out decides, even when its ACK was lost on the way.
    if (answer_ != Answer::None) HandleAnswer();
}

void Netpay::HandleFrame(const std::vector<uint8_t>& message) {
    // A standing answer is handled first; frames meanwhile are left to the terminal to repeat.
    if (answer_ != Answer::None) return;
    const WireReader frame(message);
    const std::string prefix = frame.TextAt(0, 5);
    const MessageRow* row = nullptr;
    for (const MessageRow& candidate : kMessages)
        if (prefix == candidate.prefix) row = &candidate;
    if (!row) {
        Log(LogCategory::Device, 4, "Netpay message of %d bytes ignored", frame.Size());
        exchange_.Acknowledge(Input(0));
        return;
    }
    if (row->message == Message::Reply) {
        const std::optional<uint8_t> high = frame.At(kReplySequence), low = frame.At(kReplySequence + 1);
        // Another sequence: the terminal repeats its own message or gives up on it.
        if (!high || !low || ((*high << 8) | *low) != sequence_) {
            Log(LogCategory::Device, 4, "Netpay REPLY of another sequence ignored");
            return;
        }
    }
    if (row->message == Message::Reply && state_ == State::Purchase && !unsent_ &&
        frame.TextAt(kReplyOperation, 3) == "PAY") {
        // The terminal's answer is durable before the terminal hears that the till has it.
        NoteAnswer(frame.At(kResult).value_or(1) == 0, RequestAmount(), SequenceText());
    }
    exchange_.Acknowledge(Input(0));
    // The card and validity fields stay out of the log.
    Log(LogCategory::Device, 4, "Netpay %s %s result %d (%d bytes)", prefix.c_str(),
        frame.TextAt(kReplyOperation, 3).c_str(), frame.At(kResult).value_or(255), frame.Size());
    // What arrives before the request went out answers an earlier one.
    const bool running = state_ != State::Idle && !unsent_;
    switch (row->message) {
        case Message::Switch:
        case Message::Debug:
            return;
        case Message::Reset:
            if (!running) {
                sequence_ = 0;
                // A request still waiting to go out goes with the new sequence.
                if (state_ != State::Idle) {
                    SetSequenceBytes();
                    exchange_.SendAgain(message_);
                }
                return;
            }
            answer_ = Answer::Reset;
            return;
        case Message::Cancel:
            if (running) answer_ = Answer::Cancel;
            return;
        case Message::Busy:
            if (running) answer_ = Answer::Busy;
            return;
        case Message::Reply:
            if (!running) return;
            reply_ = message;
            answer_ = Answer::Reply;
            return;
    }
}

void Netpay::HandleAnswer() {
    const Answer answer = answer_;
    answer_ = Answer::None;
    switch (answer) {
        case Answer::None:
            return;
        case Answer::Reset:
            sequence_ = 0;
            SetSequenceBytes();
            exchange_.SendAgain(message_);
            unsent_ = true;
            return;
        case Answer::Cancel:
            // The operator cancelled on the terminal: a menu purchase needs no word.
            if (state_ == State::Purchase && !HasOpenRequest())
                End({});
            else
                End({false, 0, String(Translate("Operation cancelled"))});
            return;
        case Answer::Busy:
            End({false, 0, String(Translate("Terminal busy. Try again later"))});
            return;
        case Answer::Reply:
            HandleReply();
            return;
    }
}

void Netpay::HandleReply() {
    const std::vector<uint8_t> bytes = std::move(reply_);
    reply_.clear();
    const WireReader reply(bytes);
    const std::string operation = reply.TextAt(kReplyOperation, 3);
    // An answer too short to hold its result byte is never taken as accepted.
    const bool accepted = reply.At(kResult).value_or(1) == 0;
    const String communication_error(Translate("EPay Communication error"));
    switch (state_) {
        case State::Idle:
            return;
        case State::Purchase:
            if (operation != "PAY") {
                End({false, 0, communication_error});
                return;
            }
            if (!accepted) {
                End({false, 0, String(Translate("Payment not successful."))});
                return;
            }
            PrintPurchase(reply);
            ++sequence_;
            End({true, RequestAmount(), String()});
            return;
        case State::Refund:
            if (!accepted) {
                End({false, 0, String(Translate("Refund not possible."))});
                return;
            }
            PrintRefund(reply);
            if (operation != "REF") {
                End({false, 0, communication_error});
                return;
            }
            ++sequence_;
            End({true, 0, String()});
            return;
        case State::AccountClose:
            if (!accepted) {
                End({false, 0, String(Translate("Impossible to close Netpay account."))});
                return;
            }
            PrintAccount(reply);
            if (operation != "COP") {
                End({false, 0, communication_error});
                return;
            }
            ++sequence_;
            End({true, 0, String()});
            return;
        case State::Reprint: {
            if (operation != "RPR") {
                End({false, 0, String(Translate("Epay Communication error"))});
                return;
            }
            const std::string reprinted = reply.TextAt(kReprinted, 3);
            if (settled_ && reprinted == "PAY") {
                // The last operation is a purchase: of the unsettled payment when its amount is. A
                // refusal may be the reprint's own, which says nothing of the card: the operator
                // judges it.
                const bool same_amount = std::atoll(reply.TextAt(kAmount, 8).c_str()) == settle_cents_;
                if (accepted && same_amount) {
                    settle_outcome_.answer = DeviceMoneyOutcome::Answer::Approved;
                    settle_outcome_.taken = static_cast<double>(settle_cents_) / 100;
                    settle_outcome_.reference = String(reply.TextAt(kAuthCode, 6));
                }
            }
            if (accepted) {
                if (reprinted == "PAY")
                    PrintPurchase(reply);
                else if (reprinted == "REF")
                    PrintRefund(reply);
                else if (reprinted == "COP")
                    PrintAccount(reply);
            }
            ++sequence_;
            End({true, 0, String()});
            return;
        }
    }
}

void Netpay::OperatorMenu() {
    const NetpayMenuChoice choice = RunNetpayMenu();
    switch (choice) {
        case NetpayMenuChoice::SessionClose:
            if (!MenuStartAllowed()) return;
            if (Confirm(Translate("Are you sure you want to close Netpay session?"), nullptr))
                (void)StartAccountClose();
            return;
        case NetpayMenuChoice::Refund:
            if (!MenuStartAllowed()) return;
            if (const std::optional<RefundData> data = AskNetpayRefund()) (void)StartRefund(*data);
            return;
        case NetpayMenuChoice::Payment:
            if (!MenuStartAllowed()) return;
            if (const std::optional<double> amount = AskNetpayPayment()) (void)StartMenuPurchase(*amount);
            return;
        case NetpayMenuChoice::Reprint:
            (void)StartReprint();
            return;
        case NetpayMenuChoice::None:
            return;
    }
}

const DeviceType kNetpayType{Netpay::kTypeId,
                             "Netpay",
                             [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<Netpay>(); },
                             nullptr,
                             nullptr,
                             0,
                             1,
                             81,
                             99,
                             nullptr};

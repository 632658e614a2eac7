#include "payments/netpay/netpay.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "devices/framework/device_registry.h"
#include "devices/protocol/card_mask.h"
#include "devices/protocol/wire.h"
#include "documents/jobs/print_job.h"
#include "documents/templates/document_context.h"
#include "documents/templates/template_printing.h"
#include "foundation/core/error_types.h"
#include "foundation/format/money.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"
#include "payments/terminal/dle_link.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/window.h"

namespace {

constexpr TerminalCommand kCommands[] = {
    {"QUERY", TerminalCommandKind::Query},
    {"EPAY", TerminalCommandKind::Payment},
    {"SHOWMESSAGE", TerminalCommandKind::ShowMessage},
};

// Offsets of a REPLY. A reprint answer names the reprinted operation at 34 and otherwise has that
// operation's layout.
constexpr int kReplyOperation = 5;
constexpr int kReplySequence = 8;
constexpr int kTml = 14;
constexpr int kPeriod = 22;
constexpr int kTransaction = 28;
constexpr int kReprinted = 34;
constexpr int kDate = 37;
constexpr int kTime = 45;
constexpr int kResult = 51;
constexpr int kCardRead = 52;
constexpr int kCard = 79;
constexpr int kValidity = 99;
constexpr int kAuthCode = 103;
constexpr int kSignature = 129;
constexpr int kAmount = 130;
constexpr int kTextLines = 146;
constexpr int kTextLineWidth = 32;
constexpr int kTextLineCount = 6;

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

// The fields of a purchase or refund answer that the slips print; missing fields read as blank.
struct SaleSlip {
    std::string tml, period, transaction, date, time, card, validity, auth_code, amount;
    int card_read = -1;
    bool signature = false;
    std::vector<std::string> lines;

    explicit SaleSlip(const WireReader& reply) {
        tml = reply.TextAt(kTml, 8);
        period = reply.TextAt(kPeriod, 6);
        transaction = reply.TextAt(kTransaction, 6);
        const std::string d = reply.TextAt(kDate, 8);
        if (d.size() == 8) date = d.substr(0, 4) + "/" + d.substr(4, 2) + "/" + d.substr(6, 2);
        const std::string t = reply.TextAt(kTime, 4);
        if (t.size() == 4) time = t.substr(0, 2) + ":" + t.substr(2, 2);
        if (const std::optional<uint8_t> read = reply.At(kCardRead)) card_read = *read;
        // Trailing blanks and NULs of the card field are padding.
        card = reply.TextAt(kCard, 20);
        while (!card.empty() && (card.back() == ' ' || card.back() == '\0')) card.pop_back();
        const std::string v = reply.TextAt(kValidity, 4);
        if (v.size() == 4) validity = v.substr(0, 2) + "/" + v.substr(2, 2);
        auth_code = reply.TextAt(kAuthCode, 6);
        signature = reply.At(kSignature).value_or(0) != 0;
        WireReader field(reply);
        if (field.Seek(kAmount))
            if (const std::optional<int64_t> cents = field.Digits(8))
                amount = FormatMoney(static_cast<double>(*cents) / 100).CStr();
        for (int i = 0; i < kTextLineCount; ++i) {
            const std::string line = reply.TextAt(kTextLines + i * kTextLineWidth, kTextLineWidth);
            if (!line.empty() && line != std::string(kTextLineWidth, ' ')) lines.push_back(line);
        }
    }
};

void SlipHeader(PrintJob& job, const WireReader& reply, const char* title) {
    job.AddControl(PrintCode::StartDocument);
    job.AddCentredLine(Translate("NETPAY NETWORK\aLEN 40"));
    const DocumentContext context;
    AddTemplateLine(job, String("\\no"), context);
    AddTemplateLine(job, String("\\ds"), context);
    AddTemplateLine(job, String(Translate("VAT number: \\nc\aLEN 29")), context);
    job.AddControl(PrintCode::LineFeed);
    job.AddCentredLine("*  *  *");
    job.AddDoubleCentredLine(title);
    job.AddControl(PrintCode::LineFeed);
    const SaleSlip slip(reply);
    job.AddLine(TranslateFormat(Translate("Terminal TML: %s\aLEN 34"), slip.tml.c_str()).View());
    const String date = TranslateFormat(Translate("Date: %s\aLEN 12"), slip.date.c_str());
    job.AddLine(
        TranslateFormat(Translate("%s      Hour: %s\aLEN 19"), date.CStr(), slip.time.c_str()).View());
}

// One copy of a purchase or refund slip. The card number shows its last four digits only.
PrintJob SaleSlipCopy(const WireReader& reply, const char* title, bool merchant) {
    PrintJob job;
    SlipHeader(job, reply, title);
    const SaleSlip slip(reply);
    const String card = TranslateFormat(Translate("Card: %s\aLEN 10"), MaskCardNumber(slip.card).c_str());
    job.AddLine(TranslateFormat(Translate("%s VAL: %s\aLEN 11"), card.CStr(), slip.validity.c_str()).View());
    const String period = TranslateFormat(Translate("Period: %s\aLEN 13"), slip.period.c_str());
    job.AddLine(
        TranslateFormat(Translate("%s   Transaction: %s\aLEN 21"), period.CStr(), slip.transaction.c_str())
            .View());
    job.AddLine(TranslateFormat(Translate("Auth. Code: %s\aLEN 36"), slip.auth_code.c_str()).View());
    switch (slip.card_read) {
        case 0:
            job.AddLine(Translate("I.C. MAG\aLEN 40"));
            break;
        case 1:
            job.AddLine(Translate("I.C. Chip Card online\aLEN 40"));
            break;
        case 2:
            job.AddLine(Translate("I.C. Chip Card offline\aLEN 40"));
            break;
        default:
            break;
    }
    if (slip.card_read == 1 || slip.card_read == 2)
        for (const std::string& line : slip.lines) job.AddLine(line);
    job.AddControl(PrintCode::LineFeed);
    job.AddControl(PrintCode::DoubleOn);
    job.AddLine(TranslateFormat(Translate("Amount:   %10s\aL14"), slip.amount.c_str()).View());
    job.AddControl(PrintCode::DoubleOff);
    if (merchant && slip.signature) {
        job.AddControl(PrintCode::LineFeed);
        job.AddLine(Translate("Ass.____________________________________\aLEN 40"));
        job.AddControl(PrintCode::LineFeed);
    }
    job.AddControl(PrintCode::LineFeed);
    job.AddCentredLine("*  *  *");
    job.AddControl(PrintCode::EndDocument);
    return job;
}

}  // namespace

void Netpay::PrintPurchase(const WireReader& reply) {
    const char* title = Translate("PURCHASE\aLEN 20");
    PrintSlip(SaleSlipCopy(reply, title, true), 1);
    PrintSlip(SaleSlipCopy(reply, title, false), 1);
}

void Netpay::PrintRefund(const WireReader& reply) {
    PrintSlip(SaleSlipCopy(reply, Translate("REFUND\aLEN 20"), true), 2);
}

namespace {

int64_t DigitsAt(const WireReader& reply, int offset, int width) {
    WireReader field(reply);
    if (!field.Seek(offset)) return 0;
    return field.Digits(width).value_or(0);
}

String Money(int64_t cents) { return FormatMoney(static_cast<double>(cents) / 100); }

}  // namespace

void Netpay::PrintAccount(const WireReader& reply) {
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.AddCentredLine(Translate("NETPAY NETWORK\aLEN 40"));
    const DocumentContext context;
    AddTemplateLine(job, String("\\no"), context);
    AddTemplateLine(job, String("\\ds"), context);
    AddTemplateLine(job, String(Translate("VAT number: \\nc\aLEN 29")), context);
    job.AddControl(PrintCode::LineFeed);
    job.AddCentredLine("*  *  *");
    job.AddDoubleCentredLine(Translate("ACCOUNT CLOSE/OPEN\aLEN 20"));
    const SaleSlip header(reply);
    job.AddLine(TranslateFormat(Translate("Terminal TML: %s\aLEN 34"), header.tml.c_str()).View());
    const String date = TranslateFormat(Translate("Date: %s\aLEN 12"), header.date.c_str());
    job.AddLine(
        TranslateFormat(Translate("%s      Hour: %s\aLEN 19"), date.CStr(), header.time.c_str()).View());
    job.AddControl(PrintCode::UnderlineOn);
    job.AddLine(Translate("Description      Nr                Total\aLEN 17-7-16"));
    job.AddControl(PrintCode::UnderlineOff);
    const int64_t payments = DigitsAt(reply, 52, 10), refunds = DigitsAt(reply, 65, 10);
    const int payment_count = static_cast<int>(DigitsAt(reply, 62, 3));
    const int refund_count = static_cast<int>(DigitsAt(reply, 75, 3));
    const int64_t total = DigitsAt(reply, 78, 10), commission = DigitsAt(reply, 88, 8);
    const int64_t collect = DigitsAt(reply, 96, 10);
    job.AddLine(TranslateFormat(Translate("Payments       %4d     %16s\aLEN 15-8-4"), payment_count,
                                Money(payments).CStr())
                    .View());
    job.AddLine(TranslateFormat(Translate("Refunds        %4d     %16s\aLEN 15-8-4"), refund_count,
                                Money(refunds).CStr())
                    .View());
    job.AddControl(PrintCode::LineFeed);
    String commission_text;
    if (commission != 0) {
        for (int row = 0; row < 10; ++row) {
            const int offset = 106 + row * 24;
            const std::optional<uint8_t> first = reply.At(offset);
            if (!first || *first == 0x10 || *first == 0x02) break;
            const std::string brand = reply.TextAt(offset, 6);
            job.AddLine(TranslateFormat(Translate("%6s     Total        %16s\aLEN 8-13-4"), brand.c_str(),
                                        Money(DigitsAt(reply, offset + 6, 10)).CStr())
                            .View());
            job.AddLine(TranslateFormat(Translate("           Commission   %16s\aLEN 11-13-4"),
                                        Money(DigitsAt(reply, offset + 16, 8)).CStr())
                            .View());
            job.AddControl(PrintCode::LineFeed);
        }
        commission_text = Money(commission);
    } else {
        const int64_t difference = total - collect;
        if (difference > 0 && difference <= total) commission_text = Money(difference);
    }
    job.AddLine(
        TranslateFormat(Translate("Total                   %16s\aLEN 24-4"), Money(total).CStr()).View());
    job.AddLine(
        TranslateFormat(Translate("Total Comission         %16s\aLEN 24-4"), commission_text.CStr()).View());
    job.AddLine(
        TranslateFormat(Translate("To Collect              %16s\aLEN 24-4"), Money(collect).CStr()).View());
    job.AddControl(PrintCode::LineFeed);
    job.AddCentredLine("*  *  *");
    job.AddControl(PrintCode::EndDocument);
    PrintSlip(job, 1);
}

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

void Netpay::Begin(Operation operation, const std::vector<uint8_t>& message) {
    operation_ = operation;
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
    Begin(Operation::Purchase, purchase.Take());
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
    Begin(Operation::Purchase, purchase.Take());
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
    Begin(Operation::Refund, message.Take());
    return true;
}

bool Netpay::StartAccountClose() {
    if (!MenuStartAllowed()) return false;
    BeginMenuOperation();
    Begin(Operation::AccountClose, Header("COP"));
    return true;
}

bool Netpay::StartReprint() {
    if (!MenuStartAllowed()) return false;
    BeginMenuOperation();
    Begin(Operation::Reprint, Header("RPR"));
    return true;
}

bool Netpay::SettleDeviceMoney(const DeviceMoneyRecord& record, DeviceMoneySettled settled) {
    if (IsBusy() || record.kind != DeviceMoneyKind::CardPayment) return false;
    settled_ = std::move(settled);
    settle_cents_ = MoneyToCents(record.amount);
    settle_outcome_ = {};
    Begin(Operation::Reprint, Header("RPR"));
    return true;
}

void Netpay::StopOperation() { End({}); }

void Netpay::End(const TerminalOutcome& outcome) {
    if (settled_) {
        // The answer about a payment of before the restart goes to its record, not to a request.
        DeviceMoneySettled settled = std::move(settled_);
        settled_ = nullptr;
        operation_ = Operation::None;
        answer_ = Answer::None;
        exchange_.Stop();
        settled(settle_outcome_);
        return;
    }
    Finish(outcome);
    operation_ = Operation::None;
    answer_ = Answer::None;
    exchange_.Stop();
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
            if (operation_ == Operation::Purchase && !settled_) FinishUnknown(RequestAmount());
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
    if (row->message == Message::Reply && operation_ == Operation::Purchase && !unsent_ &&
        frame.TextAt(kReplyOperation, 3) == "PAY") {
        // The terminal's answer is durable before the terminal hears that the till has it.
        NoteAnswer(frame.At(kResult).value_or(1) == 0, RequestAmount(), SequenceText());
    }
    exchange_.Acknowledge(Input(0));
    // The card and validity fields stay out of the log.
    Log(LogCategory::Device, 4, "Netpay %s %s result %d (%d bytes)", prefix.c_str(),
        frame.TextAt(kReplyOperation, 3).c_str(), frame.At(kResult).value_or(255), frame.Size());
    // What arrives before the request went out answers an earlier one.
    const bool running = operation_ != Operation::None && !unsent_;
    switch (row->message) {
        case Message::Switch:
        case Message::Debug:
            return;
        case Message::Reset:
            if (!running) {
                sequence_ = 0;
                // A request still waiting to go out goes with the new sequence.
                if (operation_ != Operation::None) {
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
            if (operation_ == Operation::Purchase && !HasOpenRequest())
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
    switch (operation_) {
        case Operation::None:
            return;
        case Operation::Purchase:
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
        case Operation::Refund:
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
        case Operation::AccountClose:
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
        case Operation::Reprint: {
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

namespace {

enum MenuCode : int { kSessionClose = 1, kRefund = 2, kPayment = 3, kReprint = 4 };
enum DialogCode : int { kOk = 1, kCancel = 2 };
constexpr int kOkColour = 511;
constexpr int kCancelColour = 767;

// "Netpay Payment": the amount of a purchase; nullopt for Cancel or no amount.
std::optional<double> AskPaymentAmount() {
    Window window(16, 16, 30, 14, Translate("Netpay Payment"));
    Edit amount(&window, 1, 1, 27, "", static_cast<int>(EditType::Money), true, 0, Translate("Amount"), 0, 10,
                false, 0);
    Button cancel(&window, 1, 8, 13, 5, Translate("Cancel"), kCancel, kCancelColour, 0);
    Button ok(&window, 15, 8, 13, 5, Translate("OK"), kOk, kOkColour, 0);
    for (;;) {
        const int code = Window::DoEvents(&window, 1, 0, 0);
        if (code == kOk) {
            window.hide();
            const double value = amount.GetDouble();
            if (value > 0.000001) return value;
            return std::nullopt;
        }
        if (code == kCancel || code == kNoDialogCode) break;
    }
    window.hide();
    return std::nullopt;
}

// "Netpay Refund": amount, TML, date and authorisation code of the refunded sale.
std::optional<Netpay::RefundData> AskRefund() {
    Window window(14, 8, 34, 30, Translate("Netpay Refund"));
    Edit amount(&window, 1, 1, 31, "", static_cast<int>(EditType::Money), true, 0, Translate("Amount"), 0, 10,
                false, 0);
    Edit tml(&window, 1, 6, 31, "", static_cast<int>(EditType::WholeNumber), true, 0, Translate("TML"), 0, 8,
             false, 0);
    Edit date(&window, 1, 11, 31, "", static_cast<int>(EditType::Date), true, 0, Translate("Date"), 0, 10,
              false, 0);
    Edit auth(&window, 1, 16, 31, "", static_cast<int>(EditType::Text), true, 0, Translate("Auth. Code"), 0,
              6, false, 0);
    Button cancel(&window, 1, 23, 15, 5, Translate("Cancel"), kCancel, kCancelColour, 0);
    Button ok(&window, 17, 23, 15, 5, Translate("OK"), kOk, kOkColour, 0);
    for (;;) {
        const int code = Window::DoEvents(&window, 1, 0, 0);
        if (code == kCancel || code == kNoDialogCode) break;
        if (code != kOk) continue;
        window.hide();
        Netpay::RefundData refund;
        refund.amount = amount.GetDouble();
        if (!(refund.amount > 0.000001)) return std::nullopt;
        refund.tml = ParseEditInt(tml.GetText().View());
        // The date reads as dd/mm/yyyy: day in characters 1-2, month in 4-5, year in 7-10.
        const std::string text = date.GetText().CStr();
        if (text.size() >= 10) refund.date = text.substr(6, 4) + text.substr(3, 2) + text.substr(0, 2);
        for (char c : refund.date)
            if (c < '0' || c > '9') refund.date.clear();
        refund.auth_code = auth.GetText().CStr();
        return refund;
    }
    window.hide();
    return std::nullopt;
}

}  // namespace

void Netpay::OperatorMenu() {
    Window window(14, 14, 34, 14, "Netpay");
    Button close(&window, 1, 1, 15, 5, Translate("Session\\Close"), kSessionClose, kOkColour, 0);
    Button refund(&window, 17, 1, 15, 5, Translate("Refund"), kRefund, kOkColour, 0);
    Button payment(&window, 1, 7, 15, 5, Translate("Payment"), kPayment, kOkColour, 0);
    Button reprint(&window, 17, 7, 15, 5, Translate("Reprint"), kReprint, kOkColour, 0);
    int code = kNoDialogCode;
    do {
        code = Window::DoEvents(&window, 1, 0, 0);
    } while (code != kNoDialogCode && (code < kSessionClose || code > kReprint));
    window.hide();
    switch (code) {
        case kSessionClose:
            if (!MenuStartAllowed()) return;
            if (Confirm(Translate("Are you sure you want to close Netpay session?"), nullptr))
                (void)StartAccountClose();
            return;
        case kRefund:
            if (!MenuStartAllowed()) return;
            if (const std::optional<RefundData> data = AskRefund()) (void)StartRefund(*data);
            return;
        case kPayment:
            if (!MenuStartAllowed()) return;
            if (const std::optional<double> amount = AskPaymentAmount()) (void)StartMenuPurchase(*amount);
            return;
        case kReprint:
            (void)StartReprint();
            return;
        default:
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

#include "payments/gfi/gfi.h"

#include <memory>
#include <string>
#include <string_view>

#include "devices/framework/device_registry.h"
#include "devices/protocol/card_mask.h"
#include "devices/protocol/wire.h"
#include "devices/settings/settings_form.h"
#include "documents/jobs/print_job.h"
#include "foundation/core/error_types.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/text/string_list.h"
#include "foundation/translation/translate.h"
#include "payments/terminal/dle_link.h"

namespace {

constexpr SettingChoice kPrintChoices[] = {
    {"POS only (Code KA)\aTPA", 1},
    {"TPA only (Code K8)\aTPA", 2},
};
constexpr SettingRow kRows[] = {
    {"NAME", "Name", SettingKind::Text, 30, "GFI"},
    {"TIME_OUT", "Timeout (seconds)", SettingKind::Number, 5, "240"},
    {"PRINT_RECEIPT", "Print receipt\aTPA", SettingKind::Choice, 0, "2", kPrintChoices},
};
constexpr SettingsForm kForm("TPA GFI\aTPA", kRows);

constexpr TerminalCommand kCommands[] = {
    {"QUERY", TerminalCommandKind::Query},
    {"EPAY", TerminalCommandKind::Payment},
    {"SHOWMESSAGE", TerminalCommandKind::ShowMessage},
};

constexpr std::string_view kStatusQuery = "GS12\x01";
constexpr int kStatusByte = 18;
constexpr int kRefusalText = 8;
constexpr int kReceiptText = 65;
constexpr int kRestMs = 5000;
// Longer than the terminal's three sends of one answer.

// What a result code does to a running purchase.
enum class Result : uint8_t { Accepted, RefusedBySibs, Notice, Other };
struct ResultRow {
    const char* code;
    const char* text;
    Result purchase;
};
constexpr ResultRow kResults[] = {
    {"00", "Command OK\aTPA", Result::Accepted},
    {"71", "Cancelled by the operator, client or POS\aTPA", Result::Other},
    {"72", "Anomaly in communications\aTPA", Result::Other},
    {"75", "Operation refused by SIBS\aTPA", Result::RefusedBySibs},
    {"76", "Terminal not configured\aTPA", Result::Other},
    {"77", "Invalid period\aTPA", Result::Other},
    {"78", "Operation not allowed by SIBS\aTPA", Result::Other},
    {"79", "Changed data terminal. Do CLOSING/OPENING\aTPA", Result::Other},
    {"80", "Timeout on client features\aTPA", Result::Other},
    {"82", "Invalid command length\aTPA", Result::Other},
    {"83", "Invalid ammount\aTPA", Result::Other},
    {"89", "Local receipt wrong\aTPA", Result::Other},
    // The payment went through; only the receipt could not be had.
    {"90", "Error getting receipt\aTPA", Result::Accepted},
    {"RE",
     "Notice for the operator to remove the client chip card from reader when an error occurred during the "
     "operation\aTPA",
     Result::Notice},
    {"RO",
     "Notice for the operator to remove the client chip card from reader when the operation is accepted\aTPA",
     Result::Notice},
    {"FF", "Invalid command\aTPA", Result::Other},
    {"FM", "Fallback to magnetic card transaction\aTPA", Result::Notice},
    {"FA", "Invalid command version\aTPA", Result::Other},
    {"VV", "Maximum number of transactions exceeded. Make closing supervisor\aTPA", Result::Other},
    {"XX", "Error in execution\aTPA", Result::Other},
    {"SD", "Command not available to current state of TPA_NAO_ATENDIDO\aTPA", Result::Other},
    {"UU", "Invalid operation in the accounting period\aTPA", Result::Other},
};
constexpr ResultRow kUnknownResult = {"", "Unknown error\aTPA", Result::Other};

const ResultRow& FindResult(std::string_view code) {
    for (const ResultRow& row : kResults)
        if (code == row.code) return row;
    return kUnknownResult;
}

String ResultText(std::string_view code) { return String(Translate(FindResult(code).text)); }

// The terminal's answers carry no DLE or ETX bytes of their own: both are dropped.
std::vector<uint8_t> Unframed(const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> message;
    for (uint8_t byte : frame)
        if (byte != ctl::kDle && byte != ctl::kEtx) message.push_back(byte);
    return message;
}

ExchangeOptions Options() {
    ExchangeOptions options;
    options.sends = 3;
    options.ack_ms = 2000;
    options.ack_pause_ms = 0;
    // The driver decides: a purchase answer is taken, anything else refused.
    options.outside_answer = FrameOutsideAnswer::Deliver;
    return options;
}

std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

Gfi::Gfi() : PaymentTerminal(kCommands), exchange_(DleFrameRule(/*end_always=*/true), Options()) {}

void Gfi::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    const int seconds = kForm.IntValue(config, "TIME_OUT");
    exchange_.SetAnswerTime((seconds > 0 ? seconds : 240) * 1000);
    print_receipt_ = kForm.IntValue(config, "PRINT_RECEIPT");
}

StartResult Gfi::StartFromRequest(const XmlNode& request, String& reason) {
    if (request.GetText("command.name", "") != "epay") return StartResult::Refused;
    cents_ = EightDigitCents(request.GetDouble("data.value", 0));
    if (cents_ < 0) {
        reason = Translate("Invalid ammount\aTPA");
        return StartResult::Refused;
    }
    purchasing_ = true;
    purchase_sent_ = false;
    rest_.Stop();
    exchange_.ResetAttempts();
    SendNext();
    return StartResult::Started;
}

void Gfi::SendNext() {
    if (!ready_) {
        purchase_sent_ = false;
        exchange_.SendAgain(Bytes(kStatusQuery));
        return;
    }
    WireWriter purchase;
    purchase.Text("GS06");
    purchase.U8(0x02);
    purchase.U8(static_cast<uint8_t>(print_receipt_));
    (void)purchase.Digits(cents_, 8);
    purchase_sent_ = true;
    exchange_.SendAgain(purchase.View());
}

void Gfi::StopOperation() { End({}); }

void Gfi::End(const TerminalOutcome& outcome) {
    Finish(outcome);
    purchasing_ = false;
    purchase_sent_ = false;
    rest_.Stop();
    exchange_.Stop();
}

bool Gfi::SettleDeviceMoney(const DeviceMoneyRecord& record, DeviceMoneySettled settled) {
    if (IsBusy() || record.kind != DeviceMoneyKind::CardPayment) return false;
    leftover_.Await(record, std::move(settled));
    return true;
}

void Gfi::TakeLeftover(const std::vector<uint8_t>& frame) {
    const std::vector<uint8_t> message = Unframed(frame);
    const WireReader answer(message);
    const std::string result = answer.TextAt(0, 2);
    if (answer.TextAt(2, 4) != "GS06" || result.size() < 2) {
        exchange_.Refuse(Input(0));
        return;
    }
    const Result kind = FindResult(result).purchase;
    Log(LogCategory::Device, 1, "GFI purchase answer result %s that no purchase awaits taken",
        result.c_str());
    if (kind == Result::Notice) {
        // Not the purchase's end: its final answer may follow.
        exchange_.Acknowledge(Input(0));
        return;
    }
    const bool approved = kind == Result::Accepted;
    DeviceMoneyOutcome outcome;
    outcome.answer = approved ? DeviceMoneyOutcome::Answer::Approved : DeviceMoneyOutcome::Answer::Refused;
    outcome.text = approved ? String(Translate("Successful payment\aTPA")) : ResultText(result);
    // Recorded first, then the terminal hears that the till has its answer.
    leftover_.Take(InstanceId(), outcome, "GFI", result);
    exchange_.Acknowledge(Input(0));
}

void Gfi::Poll() {
    if (IsAsking()) return;
    const ExchangeEvent event = exchange_.Step(Input(0));
    // Nothing came in time: unknown, the operator is asked.
    if (event != ExchangeEvent::Frame && leftover_.EndIfOverdue()) return;
    if (purchasing_ && rest_.IsRunning() && rest_.HasPassed()) {
        rest_.Stop();
        SendNext();
    }
    switch (event) {
        case ExchangeEvent::Frame:
            if (purchasing_ && exchange_.AwaitsAnswer())
                HandleFrame(exchange_.Payload());
            else if (purchasing_)
                exchange_.Refuse(Input(0));  // the link rests, or the message is not yet taken
            else
                TakeLeftover(exchange_.Payload());
            return;
        case ExchangeEvent::GaveUp: {
            const char* text =
                exchange_.Answered() ? "Terminal Period Close\aTPA" : "Terminal is not responding\aTPA";
            DiscardUnsent();
            End({false, 0, String(Translate(text))});
            return;
        }
        case ExchangeEvent::AnswerTimeOut:
            if (purchase_sent_) FinishUnknown(RequestAmount());
            End({false, 0, String(Translate("Communication Timeout\aTPA"))});
            return;
        case ExchangeEvent::Acknowledged:
        case ExchangeEvent::None:
            return;
    }
}

void Gfi::HandleFrame(const std::vector<uint8_t>& frame) {
    const std::vector<uint8_t> message = Unframed(frame);
    const WireReader answer(message);
    const std::string result = answer.TextAt(0, 2);
    const std::string kind = answer.TextAt(2, 4);
    if (kind != "GS12" && kind != "GS06") return;
    // The purchase's outcome is durable before the terminal hears that the till has it.
    const Result outcome = FindResult(result).purchase;
    if (kind == "GS06" && purchase_sent_ && outcome != Result::Notice)
        NoteAnswer(outcome == Result::Accepted, RequestAmount());
    exchange_.Acknowledge(Input(0));
    Log(LogCategory::Device, 4, "GFI answer %s result %s (%d bytes)", kind.c_str(), result.c_str(),
        answer.Size());
    const ResultRow& row = FindResult(result);
    if (kind == "GS12") {
        if (result != "00" && result != "90") {
            End({false, 0, ResultText(result)});
            return;
        }
        ready_ = answer.At(kStatusByte).value_or(0) == 0x01;
        if (ready_)
            exchange_.ResetAttempts();
        else
            exchange_.CountFailedSend();
        // The link rests before the next send; frames meanwhile are refused.
        exchange_.Stop();
        rest_.Start(kRestMs);
        return;
    }
    switch (row.purchase) {
        case Result::Accepted:
            if (print_receipt_ == 1 || print_receipt_ == 3) PrintReceipt(message);
            End({true, RequestAmount(), String(Translate("Successful payment\aTPA"))});
            return;
        case Result::RefusedBySibs: {
            WireReader text(message);
            String reason;
            if (text.Seek(kRefusalText)) {
                const std::span<const uint8_t> rest = text.Rest();
                reason = String(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
                reason.Trim();
            }
            if (reason.IsEmpty()) reason = ResultText(result);
            End({false, 0, reason});
            return;
        }
        case Result::Notice:
            QueueWarning(ResultText(result).CStr());
            return;
        case Result::Other:
            End({false, 0, ResultText(result)});
            return;
    }
}

void Gfi::PrintReceipt(const std::vector<uint8_t>& answer) const {
    WireReader text(answer);
    if (!text.Seek(kReceiptText)) return;
    const std::span<const uint8_t> rest = text.Rest();
    const StringList lines =
        StringList::SplitLines(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    for (int i = 0; i < lines.Count(); ++i) job.AddLine(MaskCardNumbersIn(lines[i].View()));
    job.AddControl(PrintCode::EndDocument);
    PrintSlip(job, 2);
}

const DeviceType kGfiType{Gfi::kTypeId,
                          "GFI",
                          [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<Gfi>(); },
                          nullptr,
                          nullptr,
                          0,
                          1,
                          81,
                          99,
                          &kForm};

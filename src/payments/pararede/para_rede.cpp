#include "payments/pararede/para_rede.h"

#include <memory>
#include <string_view>

#include "devices/framework/device_registry.h"
#include "devices/protocol/wire.h"
#include "devices/settings/settings_form.h"
#include "foundation/core/error_types.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"
#include "payments/terminal/dle_link.h"

namespace {

constexpr SettingRow kRows[] = {
    {"NAME", "Name", SettingKind::Text, 30, "ParaRede"},
    {"TIME_OUT", "Timeout (seconds)", SettingKind::Number, 5, "240"},
};
constexpr SettingsForm kForm("TPA ParaRede", kRows);

constexpr TerminalCommand kCommands[] = {
    {"QUERY", TerminalCommandKind::Query},
    {"EPAY", TerminalCommandKind::Payment},
    {"SHOWMESSAGE", TerminalCommandKind::ShowMessage},
};

constexpr std::string_view kStatusQuery = "M00101P7";
// Longer than the terminal's three sends of one answer.

// The answers the terminal gives, by message code: accepted with "000", refused otherwise.
enum class Answer : uint8_t { StatusOk, StatusRefused, PurchaseOk, PurchaseRefused, OtherOk, OtherRefused };
struct AnswerRow {
    const char* code;
    Answer ok;
    Answer refused;
};
constexpr AnswerRow kAnswers[] = {
    {"M001", Answer::StatusOk, Answer::StatusRefused}, {"C000", Answer::PurchaseOk, Answer::PurchaseRefused},
    {"C002", Answer::OtherOk, Answer::OtherRefused},   {"C003", Answer::OtherOk, Answer::OtherRefused},
    {"G002", Answer::OtherOk, Answer::OtherRefused},
};

struct TextRow {
    const char* terminal;
    const char* reason;
};
constexpr TextRow kDisplayTexts[] = {
    {"EM SERVI\xC3\x87O     ", "In service\aTPA"},
    {"PAGAM. EFECTUADO", "Successful payment\aTPA"},
    {"DEVOL EFECTUADA ", "Successful refund\aTPA"},
    {"VERIF ASSINATURA", "Successful payment. Verify signaturea\aTPA"},
    {"IDENTIF. CLIENTE", "Successful payment. Identify client\aTPA"},
    {"IDENTIF+ASSINAT.", "Successful payment. Verify signature and identify client\aTPA"},
    {"                ", "Last transaction data returned with success\aTPA"},
};

String DisplayText(const WireReader& answer) {
    const std::string text = answer.TextAt(9, 16);
    for (const TextRow& row : kDisplayTexts)
        if (text == row.terminal) return String(Translate(row.reason));
    return String();
}

String ErrorText(const WireReader& answer) {
    const std::string digits = answer.TextAt(6, 3);
    int number = -1;
    WireReader field{std::string_view(digits)};
    if (const std::optional<int64_t> value = field.Digits(3)) number = static_cast<int>(*value);
    switch (number) {
        case 1:
            return String(Translate("Invalid command length\aTPA"));
        case 2:
            return String(Translate("Invalid command code\aTPA"));
        case 3:
            return String(Translate("Invalid command version\aTPA"));
        case 4:
            return String(Translate("Terminal busy\aTPA"));
        case 5:
            return String(Translate("Cancelled by the operator, client or POS\aTPA"));
        case 6:
            return String(Translate("Not open\aTPA"));
        case 7:
            return String(Translate("POS not configured\aTPA"));
        case 8:
            return String(Translate("ECR model not set\aTPA"));
        case 12:
            return String(Translate("Generic error\aTPA"));
        case 20:
            return String(Translate("Last transaction buffer is empty\aTPA"));
        default:
            return String(Translate("Refused by host\aTPA"));
    }
}

std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

ExchangeOptions Options() {
    ExchangeOptions options;
    options.sends = 3;
    options.ack_ms = 4000;
    options.ack_pause_ms = 100;
    // The driver decides: a purchase answer is taken, anything else refused.
    options.outside_answer = FrameOutsideAnswer::Deliver;
    return options;
}

}  // namespace

ParaRede::ParaRede() : PaymentTerminal(kCommands), exchange_(DleFrameRule(), Options()) {}

void ParaRede::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    const int seconds = kForm.IntValue(config, "TIME_OUT");
    exchange_.SetAnswerTime((seconds > 0 ? seconds : 240) * 1000);
}

StartResult ParaRede::StartFromRequest(const XmlNode& request, String& reason) {
    if (request.GetText("command.name", "") != "epay") return StartResult::Refused;
    cents_ = EightDigitCents(request.GetDouble("data.value", 0));
    if (cents_ < 0) {
        reason = Translate("Invalid ammount\aTPA");
        return StartResult::Refused;
    }
    purchasing_ = true;
    purchase_sent_ = false;
    SendNext();
    return StartResult::Started;
}

void ParaRede::SendNext() {
    if (status_ == 0) {
        purchase_sent_ = false;
        exchange_.SendAgain(Bytes(kStatusQuery));
        return;
    }
    WireWriter purchase;
    purchase.Text("C00001");
    (void)purchase.Digits(cents_, 8);
    purchase.Text("01");
    purchase_sent_ = true;
    exchange_.SendAgain(purchase.View());
}

void ParaRede::StopOperation() {
    status_ = 0;
    End();
}

void ParaRede::End() {
    purchasing_ = false;
    purchase_sent_ = false;
    exchange_.Stop();
}

bool ParaRede::SettleDeviceMoney(const DeviceMoneyRecord& record, DeviceMoneySettled settled) {
    if (IsBusy() || record.kind != DeviceMoneyKind::CardPayment) return false;
    leftover_.Await(record, std::move(settled));
    return true;
}

void ParaRede::TakeLeftover(const std::vector<uint8_t>& message) {
    const WireReader answer(message);
    if (answer.TextAt(0, 4) != "C000" || !answer.Has(9)) {
        exchange_.Refuse(Input(0));
        return;
    }
    const bool approved = answer.TextAt(6, 3) == "000";
    Log(LogCategory::Device, 1, "ParaRede purchase answer result %s that no purchase awaits taken",
        answer.TextAt(6, 3).c_str());
    DeviceMoneyOutcome outcome;
    outcome.answer = approved ? DeviceMoneyOutcome::Answer::Approved : DeviceMoneyOutcome::Answer::Refused;
    outcome.text = approved ? DisplayText(answer) : ErrorText(answer);
    // Recorded first, then the terminal hears that the till has its answer.
    leftover_.Take(InstanceId(), outcome, "ParaRede", answer.TextAt(6, 3));
    exchange_.Acknowledge(Input(0));
}

void ParaRede::Poll() {
    if (IsAsking()) return;
    const ExchangeEvent event = exchange_.Step(Input(0));
    // Nothing came in time: unknown, the operator is asked.
    if (event != ExchangeEvent::Frame && leftover_.EndIfOverdue()) return;
    switch (event) {
        case ExchangeEvent::Frame:
            if (purchasing_ && exchange_.AwaitsAnswer())
                HandleFrame(exchange_.Payload());
            else if (purchasing_)
                exchange_.Refuse(Input(0));
            else
                TakeLeftover(exchange_.Payload());
            return;
        case ExchangeEvent::GaveUp: {
            status_ = 0;
            const char* text =
                exchange_.Answered() ? "Terminal Period Close\aTPA" : "Terminal is not responding\aTPA";
            DiscardUnsent();
            Finish({false, 0, String(Translate(text))});
            End();
            return;
        }
        case ExchangeEvent::AnswerTimeOut:
            // A status query that was never answered leaves no purchase behind.
            if (purchase_sent_)
                FinishUnknown(RequestAmount());
            else
                Finish({false, 0, String(Translate("Communication Timeout\aTPA"))});
            End();
            return;
        case ExchangeEvent::Acknowledged:
        case ExchangeEvent::None:
            return;
    }
}

void ParaRede::HandleFrame(const std::vector<uint8_t>& message) {
    const WireReader answer(message);
    const std::string code = answer.TextAt(0, 4);
    const AnswerRow* row = nullptr;
    for (const AnswerRow& candidate : kAnswers)
        if (code == candidate.code) row = &candidate;
    // Unknown messages, and answers too short to hold their result, are neither taken nor refused.
    if (!row || !answer.Has(9)) return;
    const bool accepted = answer.TextAt(6, 3) == "000";
    // The purchase's outcome is durable before the terminal hears that the till has it.
    if (code == "C000" && purchase_sent_) NoteAnswer(accepted, RequestAmount());
    exchange_.Acknowledge(Input(0));
    const Answer kind = accepted ? row->ok : row->refused;
    Log(LogCategory::Device, 4, "ParaRede answer %s result %s (%d bytes)", code.c_str(),
        answer.TextAt(6, 3).c_str(), answer.Size());
    switch (kind) {
        case Answer::StatusOk: {
            int state = 0;
            WireReader rest(message);
            if (rest.Seek(25)) {
                const std::span<const uint8_t> tail = rest.Rest();
                for (uint8_t c : tail) {
                    if (c < '0' || c > '9') break;
                    state = state * 10 + (c - '0');
                    if (state > 9999) break;
                }
            }
            status_ = state;
            if (status_ == 0) exchange_.CountFailedSend();
            // A ready terminal: the purchase gets sends of its own.
            if (status_ == 1) exchange_.ResetAttempts();
            SendNext();
            return;
        }
        case Answer::StatusRefused:
        case Answer::PurchaseRefused:
        case Answer::OtherRefused:
            status_ = 0;
            Finish({false, 0, ErrorText(answer)});
            End();
            return;
        case Answer::PurchaseOk:
            Finish({true, RequestAmount(), DisplayText(answer)});
            End();
            return;
        case Answer::OtherOk:
            // The terminal took the purchase and answered something else: the outcome is unknown.
            FinishUnknown(RequestAmount());
            End();
            return;
    }
}

const DeviceType kParaRedeType{
    ParaRede::kTypeId,
    "ParaRede",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<ParaRede>(); },
    nullptr,
    nullptr,
    0,
    1,
    81,
    99,
    &kForm};

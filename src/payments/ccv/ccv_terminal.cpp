#include "payments/ccv/ccv_terminal.h"

#include <memory>
#include <string>

#include "devices/framework/device_registry.h"
#include "devices/protocol/wire.h"
#include "devices/settings/settings_form.h"
#include "foundation/translation/translate.h"

namespace {

constexpr SettingRow kRows[] = {
    {"NAME", "Name", SettingKind::Text, 30, "CCV"},
    {"TIME_OUT", "Timeout (seconds)", SettingKind::Number, 5, "240"},
};
constexpr SettingsForm kForm("TPA CCV", kRows);

constexpr TerminalCommand kCommands[] = {
    {"QUERY", TerminalCommandKind::Query},
    {"EPAY", TerminalCommandKind::Payment},
    {"SHOWMESSAGE", TerminalCommandKind::ShowMessage},
};

// The answer record: its type, and the result code that follows it at byte 26.
constexpr std::string_view kAnswerType = "00D1";
constexpr int kResultAt = 26;

struct ResultRow {
    char code;
    const char* text;
};
constexpr ResultRow kResults[] = {
    {'0', "Successful payment\aTPA"},
    {'1', "Not OK\aTPA"},
    {'2', "Valuta wrong\aTPA"},
    {'3', "Product info wrong\aTPA"},
    {'4', "Price/litre rate check failed\aTPA"},
    {'5', "Total amount not equal to sum subtotals\aTPA"},
    {'6', "Syntax Error, transaction failed\aTPA"},
    {'7', "Amount not allowed (zero transaction)\aTPA"},
    {'8', "Amount too high (> 99999,99)\aTPA"},
    {'9', "Invalid Message Version Number\aTPA"},
    {'A', "Trx still busy with (loyalty) transaction.\aTPA"},
};

String ResultText(int code) {
    for (const ResultRow& row : kResults)
        if (row.code == code) return String(Translate(row.text));
    return String(Translate("Unknown error\aTPA"));
}

FrameRule CcvFrameRule() {
    FrameRule rule;
    rule.shape = FrameShape::Delimited;
    rule.start = ctl::kStx;
    rule.end = ctl::kEtx;
    rule.check.kind = CheckKind::Xor8;
    rule.check.covers_end = true;
    rule.max_size = 1021;
    return rule;
}

ExchangeOptions Options() {
    ExchangeOptions options;
    options.sends = 3;
    options.ack_ms = 2000;
    options.ack_pause_ms = 100;
    options.outside_answer = FrameOutsideAnswer::Nak;
    return options;
}

}  // namespace

CcvTerminal::CcvTerminal() : PaymentTerminal(kCommands), exchange_(CcvFrameRule(), Options()) {}

void CcvTerminal::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    const int seconds = kForm.IntValue(config, "TIME_OUT");
    exchange_.SetAnswerTime(static_cast<int>((seconds > 0 ? seconds : 240) * 1000LL));
}

StartResult CcvTerminal::StartFromRequest(const XmlNode& request, String& reason) {
    if (request.GetText("command.name", "") != "epay") return StartResult::Refused;
    amount_ = request.GetDouble("data.value", 0);
    const int64_t cents = MoneyToCents(amount_);
    // Eleven places, the sign taking the first for a refund.
    if (cents > 99999999999LL || cents < -9999999999LL) {
        reason = Translate("Amount too high (> 99999,99)\aTPA");
        return StartResult::Refused;
    }
    std::string record = "00C1000000000";
    record += String::Format("%011lld", static_cast<long long>(cents)).CStr();
    record.append(20, ' ');
    record += "00000400";
    exchange_.Send({reinterpret_cast<const uint8_t*>(record.data()), record.size()});
    paying_ = true;
    return StartResult::Started;
}

void CcvTerminal::StopOperation() {
    paying_ = false;
    exchange_.Stop();
}

void CcvTerminal::Poll() {
    if (IsAsking()) return;
    switch (exchange_.Step(Input(0))) {
        case ExchangeEvent::Frame:
            if (paying_) HandleAnswer(exchange_.Payload());
            return;
        case ExchangeEvent::GaveUp:
            // Refused three times or never answered: either way the caller gets its one reply.
            DiscardUnsent();
            Finish({false, 0, String(Translate("Terminal is not responding\aTPA"))});
            StopOperation();
            return;
        case ExchangeEvent::AnswerTimeOut:
            FinishUnknown(amount_);
            StopOperation();
            return;
        case ExchangeEvent::Acknowledged:
        case ExchangeEvent::None:
            return;
    }
}

void CcvTerminal::HandleAnswer(const std::vector<uint8_t>& record) {
    const WireReader answer(record);
    // Anything but an answer record is not ours to acknowledge.
    if (answer.TextAt(0, 4) != kAnswerType) return;
    exchange_.Acknowledge(Input(0));
    // A record too short to hold its result code tells nothing about the payment.
    if (!answer.Has(kResultAt + 1)) {
        Finish({false, 0, ResultText(-1)});
        StopOperation();
        return;
    }
    const int code = static_cast<unsigned char>(answer.TextAt(kResultAt, 1)[0]);
    if (code == '0')
        Finish({true, amount_, ResultText(code)});
    else
        Finish({false, 0, ResultText(code)});
    StopOperation();
}

const DeviceType kCcvType{CcvTerminal::kTypeId,
                          "CCV",
                          [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<CcvTerminal>(); },
                          nullptr,
                          nullptr,
                          0,
                          1,
                          81,
                          99,
                          &kForm};

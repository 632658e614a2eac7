#include "payments/ocius/ocius_terminal.h"

#include <memory>
#include <vector>

#include "devices/framework/device_registry.h"
#include "devices/links/device_connection.h"
#include "devices/protocol/checks.h"
#include "devices/settings/settings_form.h"
#include "foundation/translation/translate.h"

namespace {

constexpr SettingRow kRows[] = {
    {"NAME", "Name", SettingKind::Text, 30, "OCIUS"},
    {"TIME_OUT", "Timeout (seconds)", SettingKind::Number, 5, "240"},
};
constexpr SettingsForm kForm("TPA OCIUS", kRows);

constexpr TerminalCommand kCommands[] = {
    {"QUERY", TerminalCommandKind::Query},
    {"EPAY", TerminalCommandKind::Payment},
    {"SHOWMESSAGE", TerminalCommandKind::ShowMessage},
};

// An answer longer than this without its end is noise.
constexpr size_t kMaxAnswer = 1024;
// ACK, CR, LF before the record.
constexpr size_t kHeadSize = 3;
constexpr size_t kReasonField = 17;

std::vector<std::string_view> SplitFields(std::string_view record) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = record.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(record.substr(start));
            return fields;
        }
        fields.push_back(record.substr(start, comma - start));
        start = comma + 1;
    }
}

}  // namespace

OciusTerminal::OciusTerminal() : PaymentTerminal(kCommands) {}

void OciusTerminal::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    const int seconds = kForm.IntValue(config, "TIME_OUT");
    answer_ms_ = static_cast<int>((seconds > 0 ? seconds : 240) * 1000LL);
}

StartResult OciusTerminal::StartFromRequest(const XmlNode& request, String& reason) {
    if (request.GetText("command.name", "") != "epay") return StartResult::Refused;
    amount_ = request.GetDouble("data.value", 0);
    const String text = String::Format("T,001,01,0000,,,,,,,%.2f,0.00,,,,,,,,,,,,10006929", amount_);
    request_text_.assign(text.CStr());
    paying_ = true;
    sent_ = false;
    received_.clear();
    return StartResult::Started;
}

void OciusTerminal::StopOperation() {
    paying_ = false;
    sent_ = false;
    answer_deadline_.Stop();
}

void OciusTerminal::Poll() {
    Receive();
    if (!paying_) return;
    if (!sent_) {
        // The record has no acknowledgement and no identity: it is written once, so that a slow
        // terminal is never asked to charge twice.
        if (DeviceLinkEnd* link = Input(0))
            link->Write({reinterpret_cast<const uint8_t*>(request_text_.data()), request_text_.size()});
        sent_ = true;
        answer_deadline_.Start(answer_ms_);
        return;
    }
    if (answer_deadline_.HasPassed()) {
        DiscardUnsent();
        Finish({false, 0, String(Translate("Terminal is not responding\aTPA"))});
        StopOperation();
    }
}

void OciusTerminal::Receive() {
    DeviceLinkEnd* link = Input(0);
    if (!link) return;
    for (int byte = link->ReadByte(); byte >= 0; byte = link->ReadByte()) {
        const char c = static_cast<char>(byte);
        if (received_.size() >= kMaxAnswer) received_.clear();
        const size_t at = received_.size();
        if (at == 0 && byte != ctl::kAck) continue;
        if ((at == 1 && c != '\r') || (at == 2 && c != '\n')) {
            received_.clear();
            continue;
        }
        received_ += c;
        if (received_.size() > kHeadSize && c == '\n' && received_[received_.size() - 2] == '\r') {
            const std::string frame = std::move(received_);
            received_.clear();
            // An answer that comes while none is awaited is dropped.
            if (paying_ && sent_)
                HandleAnswer(std::string_view(frame).substr(kHeadSize, frame.size() - kHeadSize - 2));
        }
    }
}

void OciusTerminal::HandleAnswer(std::string_view record) {
    const std::vector<std::string_view> fields = SplitFields(record);
    const String reason(fields.size() > kReasonField ? std::string(fields[kReasonField]).c_str() : "");
    if (fields[0] == "0")
        Finish({true, amount_, reason});
    else
        Finish({false, 0, reason});
    StopOperation();
}

const DeviceType kOciusType{
    OciusTerminal::kTypeId,
    "OCIUS",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<OciusTerminal>(); },
    nullptr,
    nullptr,
    0,
    1,
    81,
    99,
    &kForm};

#include "drivers/callerid/caller_id.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"
#include "devices/config/device_config.h"
#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "drivers/readers/escaped_sequence.h"
#include "net/messages/net_message.h"

namespace {

std::string DigitsOf(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9' && digits.size() < kCallerNumberDigits) digits += c;
    return digits;
}

// Terminal lists hold item value terminal x 16 + 15 and read back as value / 16.
int TerminalOfItem(int value) { return value / 16; }

std::vector<SettingChoice> TerminalChoices(const char* none, std::vector<TerminalRecord>& terminals) {
    if (const Table* table = Table::Lookup(TerminalRecord::kTableName))
        for (int i = 0; i < table->Count(); ++i)
            if (auto record = table->GetAt<TerminalRecord>(i)) terminals.push_back(*record);
    std::vector<SettingChoice> choices{{none, 15}};
    for (const TerminalRecord& terminal : terminals)
        choices.push_back({terminal.mpos_nome, static_cast<int>(terminal.mpos_codg) * 16 + 15});
    return choices;
}

constexpr SettingChoice kAllTerminals[] = {{"All\aterminal", 15}};
constexpr SettingChoice kNoTerminal[] = {{"None\aterminal", 15}};

constexpr SettingRow kGenericRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"INIT", "Init Sequence", SettingKind::Text, 60, "AT#CID=1\\x0D"},
    {"TAG", "Identification", SettingKind::Text, 30, "NMBR"},
    {"TERMINAL", "Terminal process", SettingKind::Choice, 0, "15", kAllTerminals},
};
constexpr SettingsForm kGenericForm("Generic Caller ID", kGenericRows);

constexpr SettingRow kFritzRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"POSTO_PORT1", "Terminal 1", SettingKind::Choice, 0, "15", kNoTerminal},
    {"POSTO_PORT2", "Terminal 2", SettingKind::Choice, 0, "15", kNoTerminal},
    {"POSTO_PORT3", "Terminal 3", SettingKind::Choice, 0, "15", kNoTerminal},
    {"POSTO_PORT4", "Terminal 4", SettingKind::Choice, 0, "15", kNoTerminal},
};
constexpr SettingsForm kFritzForm("AVM Fritz!X PC", kFritzRows);

// The form with the site's terminals in every terminal list (rows after the first).
void RunWithTerminals(const SettingsForm& form, const char* none, DeviceConfig& config) {
    std::vector<TerminalRecord> terminals;
    const std::vector<SettingChoice> choices = TerminalChoices(none, terminals);
    std::vector<SettingRow> rows(form.Rows().begin(), form.Rows().end());
    for (SettingRow& row : rows)
        if (row.kind == SettingKind::Choice) row.choices = choices;
    (void)SettingsForm(form.Title(), rows).Run(config);
}

void ConfigureGeneric(DeviceConfig& config) { RunWithTerminals(kGenericForm, "All\aterminal", config); }
void ConfigureFritz(DeviceConfig& config) { RunWithTerminals(kFritzForm, "None\aterminal", config); }
void WriteGenericDefaults(DeviceConfig& config) {
    if (!config.Has("TAG")) kGenericForm.WriteDefaults(config);
}

constexpr std::string_view kFritzPortStates = "\xC0\x7D\x5E\xFF\xA0";
constexpr char kFritzFlag = 0x7E;

}  // namespace

const DeviceType kGenericCallerIdType{
    0x08010001,
    "Generic Caller ID",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<GenericCallerId>(); },
    ConfigureGeneric,
    WriteGenericDefaults,
    0,
    1,
    0,
    99,
    &kGenericForm};

const DeviceType kFritzCallerIdType{
    0x08020001,
    "AVM Fritz!X PC",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<FritzCallerId>(); },
    ConfigureFritz,
    nullptr,
    0,
    1,
    0,
    99,
    &kFritzForm};

std::array<uint8_t, kCallerIdInfoSize> BuildCallerIdInfo(std::string_view calling, std::string_view called) {
    std::array<uint8_t, kCallerIdInfoSize> message{};
    message[0] = static_cast<uint8_t>(NetCode::CallerIdInfo);
    std::copy_n(calling.begin(), std::min(calling.size(), kCallerNumberDigits), message.begin() + 1);
    std::copy_n(called.begin(), std::min(called.size(), kCallerNumberDigits), message.begin() + 33);
    return message;
}

void SendCallerId(int terminal, std::string_view calling, std::string_view called) {
    NetworkSendMessage(terminal, BuildCallerIdInfo(calling, called));
}

void RegisterCallerIdHandler() {
    RegisterNetHandler(NetCode::CallerIdInfo, true, [] {});
}

// Generic caller id.

void GenericCallerId::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    tag_ = config.GetString("TAG").View();
    terminal_ = TerminalOfItem(config.GetInt("TERMINAL"));
    line_.reserve(kMaxLine);
}

void GenericCallerId::Init() {
    DeviceLinkEnd* port = Input(0);
    if (!port) {
        status = kDeviceUnavailable;
        return;
    }
    const std::string init = DecodeEscapedSequence(Config().GetString("INIT").View(), 256);
    port->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(init.data()), init.size()));
    status = kDeviceReady;
    line_.clear();
    matched_ = 0;
    dropping_ = false;
}

void GenericCallerId::EndLine() {
    if (!dropping_ && matched_ == tag_.size() && !tag_.empty()) SendCallerId(terminal_, DigitsOf(line_));
    line_.clear();
    matched_ = 0;
    dropping_ = false;
}

void GenericCallerId::Poll() {
    DeviceLinkEnd* port = Input(0);
    if (status == kDeviceUnavailable || !port) return;
    for (int byte = port->ReadByte(); byte >= 0; byte = port->ReadByte()) {
        const char c = static_cast<char>(byte);
        if (c == '\r' || c == '\n') {
            EndLine();
            continue;
        }
        if (dropping_) continue;
        if (matched_ < tag_.size()) {
            if (c == tag_[matched_])
                ++matched_;
            else
                dropping_ = true;
            continue;
        }
        if (line_.size() >= kMaxLine) {
            dropping_ = true;
            continue;
        }
        line_ += c;
    }
}

// Fritz!X.

void FritzCallerId::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    for (int i = 0; i < 4; ++i)
        terminals_[i] = TerminalOfItem(config.GetInt("POSTO_PORT" + std::to_string(i + 1)));
    frame_.reserve(kMaxFrame);
}

void FritzCallerId::Init() {
    frame_.clear();
    in_frame_ = false;
    states_ = {};
    for (std::string& number : numbers_) number.clear();
}

void FritzCallerId::Handle(const std::string& frame) {
    if (frame.size() <= 10 || frame.compare(1, kFritzPortStates.size(), kFritzPortStates) != 0) return;
    for (int port = 0; port < 4; ++port) {
        const uint8_t state = static_cast<uint8_t>(frame[6 + port]);
        if (states_[port] == 0 && state != 0 && !numbers_[port].empty()) {
            if (terminals_[port] != 0) SendCallerId(terminals_[port], numbers_[port]);
            numbers_[port].clear();
        }
        states_[port] = state;
    }
    if (frame.size() > 64)
        for (int port = 0; port < 4; ++port) {
            const size_t at = 18 + 32 * static_cast<size_t>(port);
            if (at >= frame.size()) break;
            std::string_view field = std::string_view(frame).substr(at, 32);
            numbers_[port] = DigitsOf(field.substr(0, field.find('\0')));
        }
}

void FritzCallerId::Poll() {
    DeviceLinkEnd* port = Input(0);
    if (status == kDeviceUnavailable || !port) return;
    const int byte = port->ReadByte();
    if (byte < 0) return;
    const char c = static_cast<char>(byte);
    if (c == kFritzFlag) {
        if (in_frame_) Handle(frame_);
        // The closing flag opens the next frame.
        frame_.assign(1, c);
        in_frame_ = true;
        return;
    }
    if (!in_frame_) return;
    if (frame_.size() >= kMaxFrame) {
        in_frame_ = false;
        return;
    }
    frame_ += c;
}

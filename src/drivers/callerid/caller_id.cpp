#include "drivers/callerid/caller_id.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"
#include "devices/config/device_config.h"
#include "devices/links/device_connection.h"
#include "devices/ports/port_device.h"
#include "devices/settings/settings_form.h"
#include "drivers/readers/escaped_sequence.h"
#include "foundation/time/clocks.h"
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

// The form lays its rows out two by two: phone port 1 down the left column, port 2 down the right,
// each with its number, the terminal told of its calls and its call waiting.
constexpr SettingRow kZyxelRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"ONLY_PORT1", "Port 1 answers all incoming calls", SettingKind::Check, 1, "1"},
    {"MSN1", "Port 1", SettingKind::Text, 31, ""},
    {"MSN2", "Port 2", SettingKind::Text, 31, ""},
    {"POSTO_PORT1", "Terminal process", SettingKind::Choice, 0, "31", kNoTerminal},
    {"POSTO_PORT2", "Terminal process", SettingKind::Choice, 0, "31", kNoTerminal},
    {"CALLWAIT1", "Call waiting", SettingKind::Check, 1, "0"},
    {"CALLWAIT2", "Call waiting", SettingKind::Check, 1, "0"},
    {"DATAMSN", "Data communication #", SettingKind::Text, 31, ""},
    {"TIMEOUT", "Timeout (s)", SettingKind::Number, 5, "180"},
};
constexpr SettingsForm kZyxelForm("ZyXEL omni.net Caller ID", kZyxelRows);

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
void ConfigureZyxel(DeviceConfig& config) { RunWithTerminals(kZyxelForm, "None\aterminal", config); }

// The adapter's set-up. Lower-case letters are filled in: a "port 1 answers all", b and c the call
// waiting of ports 1 and 2, d and e their numbers (where port 1 answers all, the command ends
// there), f the number of data calls.
constexpr const char* kZyxelSetup[] = {
    "AT",        "ATE0",       "ATS78.2=1", "ATS119.3=a", "ATS87.1=a", "ATS87.1=0", "ATS79.2=b",
    "ATS79.3=c", "ATS120.2=1", "AT&L0",     "AT&ZI6=d",   "AT&ZOA=d",  "AT&ZI7=e",  "AT&ZOB=e",
    "ATB20",     "AT&H3",      "AT&ZI2=f",  "AT&ZOI=f",   "ATS0=1",
};
constexpr int kZyxelSetupPauseMs = 150;

// The digits right after a tag in a line ("FM: 0211234"), at most 31.
std::string DigitsAfter(std::string_view line, std::string_view tag) {
    const size_t at = line.find(tag);
    if (at == std::string_view::npos) return {};
    std::string_view rest = line.substr(at + tag.size());
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    std::string digits;
    for (char c : rest) {
        if (c < '0' || c > '9' || digits.size() >= kCallerNumberDigits) break;
        digits += c;
    }
    return digits;
}

// The number after a tag in a line ("NET3"), 0 when there is none.
int NumberAfter(std::string_view line, std::string_view tag) {
    const std::string digits = DigitsAfter(line, tag);
    int value = 0;
    for (char c : digits.substr(0, 9)) value = value * 10 + (c - '0');
    return value;
}

int32_t ReadInt32(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<int32_t>(uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 |
                                uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24);
}

// The NUL-terminated text of a message from offset 1, at most 31 characters, within limit.
std::string TextField(std::span<const uint8_t> message, size_t limit) {
    std::string text;
    for (size_t i = 1;
         i < std::min(message.size(), limit) && message[i] != 0 && text.size() < kCallerNumberDigits; ++i)
        text += static_cast<char>(message[i]);
    return text;
}
void WriteGenericDefaults(DeviceConfig& config) {
    if (!config.Has("TAG")) kGenericForm.WriteDefaults(config);
}

constexpr std::string_view kFritzPortStates = "\xC0\x7D\x5E\xFF\xA0";
constexpr char kFritzFlag = 0x7E;

}  // namespace

const DeviceType kZyxelCallerIdType{
    0x08030001,
    "ZyXEL omni.net Caller ID",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<ZyxelCallerId>(); },
    ConfigureZyxel,
    nullptr,
    0,
    1,
    123,
    99,
    &kZyxelForm};

const DeviceType kGenericCallerIdType{
    0x08010001,
    "Generic Caller ID",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<GenericCallerId>(); },
    ConfigureGeneric,
    WriteGenericDefaults,
    0,
    1,
    123,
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
    123,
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

// ZyXEL omni.net.

void ZyxelCallerId::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    only_port1_ = config.GetInt("ONLY_PORT1") != 0;
    msn1_ = config.GetString("MSN1").View();
    msn2_ = config.GetString("MSN2").View();
    data_msn_ = config.GetString("DATAMSN").View();
    terminals_ = {TerminalOfItem(config.GetInt("POSTO_PORT1")), TerminalOfItem(config.GetInt("POSTO_PORT2"))};
    call_waiting_ = {config.GetInt("CALLWAIT1") != 0 ? 1 : 0, config.GetInt("CALLWAIT2") != 0 ? 1 : 0};
    timeout_ticks_ = int64_t{config.GetInt("TIMEOUT")} * kTicksPerSecond;
    dial_number_.reserve(kCallerNumberDigits);
    connected_number_.reserve(kCallerNumberDigits);
}

size_t ZyxelCallerId::SetupCommandCount() { return std::size(kZyxelSetup); }

std::string ZyxelCallerId::SetupCommand(size_t n) const {
    std::string command;
    for (const char* c = kZyxelSetup[n]; *c; ++c) switch (*c) {
            case 'a':
                command += only_port1_ ? '1' : '0';
                break;
            case 'b':
                command += static_cast<char>('0' + call_waiting_[0]);
                break;
            case 'c':
                command += static_cast<char>('0' + call_waiting_[1]);
                break;
            case 'd':
                if (only_port1_) return command;
                command += msn1_;
                break;
            case 'e':
                if (only_port1_) return command;
                command += msn2_;
                break;
            case 'f':
                command += data_msn_;
                break;
            default:
                command += *c;
        }
    return command;
}

void ZyxelCallerId::Init() {
    status = kDeviceUnavailable;
    DeviceLinkEnd* port = Input(0);
    if (!port) return;
    for (size_t n = 0; n < SetupCommandCount(); ++n) {
        Send(SetupCommand(n) + "\r");
        port->Pause(kZyxelSetupPauseMs);
    }
    state_ = State::Idle;
    closed_ = false;
    dtr_dropped_ = false;
    length_ = 0;
    expected_ = 0;
    network_ = 0;
    connected_number_.clear();
    activity_tick_ = GetTicks();
    status = kDeviceReady;
}

bool ZyxelCallerId::Close(bool force) {
    if (status == kDeviceUnavailable || closed_) return true;
    if (state_ == State::Connected && !force) {
        HangUp();
        return false;
    }
    Send("ATS0=0\r");
    closed_ = true;
    return true;
}

void ZyxelCallerId::Send(std::string_view bytes) {
    if (DeviceLinkEnd* port = Input(0))
        port->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void ZyxelCallerId::Dtr(bool on) {
    if (DeviceLinkEnd* port = Input(0)) {
        const uint8_t message[] = {static_cast<uint8_t>(PortCode::Dtr), static_cast<uint8_t>(on ? 1 : 0)};
        (void)port->ControlPeer(message);
    }
}

void ZyxelCallerId::HangUp() {
    state_ = State::HangingUp;
    dtr_dropped_ = false;
    activity_tick_ = GetTicks();
}

void ZyxelCallerId::SendBlock(std::span<const uint8_t> block) {
    const int32_t length = ReadInt32(block, 36);
    char header[64];
    const int n = std::snprintf(header, sizeof header, "ORVT NET%d LEN%d\r\n", ReadInt32(block, 32), length);
    Send(std::string_view(header, static_cast<size_t>(n)));
    const std::span<const uint8_t> data = block.subspan(kBlockHeader, static_cast<size_t>(length));
    if (DeviceLinkEnd* port = Input(0)) port->Write(data);
    activity_tick_ = GetTicks();
}

void ZyxelCallerId::QueueBlock(std::span<const uint8_t> block) {
    for (const std::vector<uint8_t>& queued : blocks_)
        if (std::equal(queued.begin(), queued.end(), block.begin(), block.end())) return;
    // The queue is bounded: beyond it the oldest block gives way.
    if (blocks_.size() >= kMaxBlocks) blocks_.pop_front();
    blocks_.emplace_back(block.begin(), block.end());
}

int ZyxelCallerId::Control(std::span<const uint8_t> message) {
    if (message.empty() || status == kDeviceUnavailable) return 0;
    switch (message[0]) {
        case kDialNumber:
            dial_number_ = TextField(message, message.size());
            return 0;
        case kHangUp:
            HangUp();
            return 0;
        case kDataBlock: {
            // A block shorter than its header or than the length it announces is dropped.
            if (message.size() < kBlockHeader) return 0;
            const int32_t length = ReadInt32(message, 36);
            if (length < 0 || message.size() - kBlockHeader < static_cast<size_t>(length)) return 0;
            const std::span<const uint8_t> block = message.first(kBlockHeader + static_cast<size_t>(length));
            const std::string destination = TextField(block, 33);
            if (state_ == State::Idle) {
                Dtr(true);
                state_ = State::Dialling;
                connected_number_ = destination;
                Send("ATD" + destination + "\r");
                QueueBlock(block);
            } else if (state_ == State::Connected && destination == connected_number_) {
                SendBlock(block);
            } else {
                if (state_ == State::Connected) HangUp();
                QueueBlock(block);
            }
            return 0;
        }
        default:
            return 0;
    }
}

void ZyxelCallerId::Call(std::string_view line) {
    const std::string calling = DigitsAfter(line, "FM:");
    const std::string called = DigitsAfter(line, "TO:");
    const bool port1 = msn1_.find(called) != std::string::npos || called.find(msn1_) != std::string::npos;
    std::array<int, 2> told{};
    size_t count = 0;
    if (port1 || only_port1_) told[count++] = terminals_[0];
    if (!port1 || only_port1_)
        if (count == 0 || terminals_[1] != told[0]) told[count++] = terminals_[1];
    // A port without a terminal ("None") tells nobody.
    for (size_t i = 0; i < count; ++i)
        if (told[i] != 0) SendCallerId(told[i], calling, called);
}

void ZyxelCallerId::Line(std::string_view line) {
    if (line.starts_with("CONNECT")) {
        state_ = State::Connected;
        activity_tick_ = GetTicks();
    } else if (line.starts_with("NO CARRIER")) {
        state_ = State::Idle;
        connected_number_.clear();
        network_ = 0;
    } else if (line.starts_with("TO:") || line.starts_with("FM:")) {
        Call(line);
    } else if (line.starts_with("ORVT")) {
        network_ = NumberAfter(line, "NET");
        expected_ = NumberAfter(line, "LEN");
    } else if (line.starts_with("RING")) {
        Dtr(true);
    }
}

void ZyxelCallerId::RunState() {
    const int64_t now = GetTicks();
    switch (state_) {
        case State::Idle:
            if (!blocks_.empty()) {
                // Control copies what it keeps: the block is handed over as a copy of its own.
                const std::vector<uint8_t> block = blocks_.front();
                (void)Control(block);
            }
            break;
        case State::Connected:
            if (now - activity_tick_ > kQuietTicks && !blocks_.empty()) {
                for (auto it = blocks_.begin(); it != blocks_.end();)
                    if (TextField(*it, 33) == connected_number_) {
                        SendBlock(*it);
                        it = blocks_.erase(it);
                    } else {
                        ++it;
                    }
            }
            if (now - activity_tick_ > timeout_ticks_) HangUp();
            break;
        case State::HangingUp:
            if (DeviceLinkEnd* port = Input(0); port && !port->Connection().up.IsEmpty())
                activity_tick_ = now;
            if (!dtr_dropped_ && now - activity_tick_ > kQuietTicks) {
                Dtr(false);
                dtr_dropped_ = true;
            }
            break;
        case State::Dialling:
            break;
    }
}

void ZyxelCallerId::Poll() {
    DeviceLinkEnd* port = Input(0);
    if (status == kDeviceUnavailable || closed_ || !port) return;
    const int byte = port->ReadByte();
    if (byte >= 0) {
        if (length_ >= buffer_.size()) length_ = 0;
        buffer_[length_++] = static_cast<char>(byte);
        if (state_ == State::Connected && expected_ > 0) {
            // The data of an incoming block is taken off the line and not kept.
            if (length_ >= static_cast<size_t>(expected_)) {
                length_ = 0;
                expected_ = 0;
                activity_tick_ = GetTicks();
            }
        } else if (length_ >= 2 && buffer_[length_ - 2] == '\r' && buffer_[length_ - 1] == '\n') {
            const std::string_view line(buffer_.data(), length_ - 2);
            length_ = 0;
            Line(line);
        }
    }
    RunState();
}

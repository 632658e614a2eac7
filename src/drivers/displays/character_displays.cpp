#include "drivers/displays/character_displays.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "devices/config/device_config.h"
#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "drivers/ports/parallel_port.h"
#include "foundation/codecs/encodings.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/time/clocks.h"
#include "foundation/time/delay.h"

namespace {

void Write(DeviceLinkEnd& port, std::string_view bytes) {
    port.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// A hexadecimal setting as bytes; an invalid one is empty (HexDecode has said why).
std::string HexSetting(const DeviceConfig& config, std::string_view key) {
    const String& text = config.GetString(key);
    if (text.IsEmpty()) return {};
    std::optional<String> bytes = HexDecode(text.View(), GenericDisplay::kMaxSequence);
    return bytes ? std::string(bytes->View()) : std::string();
}

constexpr SettingRow kGenericRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"PAUSE_HOME", "Insert pause at beggining", SettingKind::Check, 1, "0"},
    {"PAUSE_LINES", "Insert pause between lines", SettingKind::Check, 1, "0"},
    {"HOME", "Home sequence", SettingKind::Text, 64, "0B"},
    {"LINES", "Lines", SettingKind::Number, 1, "2"},
    {"COLUMNS", "Columns", SettingKind::Number, 2, "20"},
    {"INIT", "Special sequences\aInicialization", SettingKind::Text, 64, ""},
    {"NEWLINE", "Special sequences\aNew line", SettingKind::Text, 64},
    {"SHOW_SYS_DATE", "Show system date instead of cashier date", SettingKind::Check, 1},
    {"CODEPAGE", "Codepage", SettingKind::Choice, 0, "ascii"},
    {"TITLE", "Idle title", SettingKind::Text, 31},
};
constexpr int kCodePageRow = 9;
constexpr SettingsForm kGenericForm("Generic Costumer Display", kGenericRows);

// The form with the program's code pages as the choices of "Codepage"; the choice is edited as
// its index and stored as its name. The home sequence is stored as its bytes re-encoded.
void ConfigureGenericDisplay(DeviceConfig& config) {
    std::vector<String> names = CodePageNames();
    if (std::find(names.begin(), names.end(), String("ascii")) == names.end())
        names.insert(names.begin(), "ascii");
    std::vector<SettingChoice> choices;
    for (size_t i = 0; i < names.size(); ++i) choices.push_back({names[i].CStr(), static_cast<int>(i)});
    const String current =
        config.GetString("CODEPAGE").IsEmpty() ? String("ascii") : config.GetString("CODEPAGE");
    const auto chosen = std::find(names.begin(), names.end(), current);

    DeviceConfig shown = config;
    shown.SetInt("CODEPAGE", chosen == names.end() ? 0 : static_cast<int>(chosen - names.begin()));
    std::vector<SettingRow> rows(std::begin(kGenericRows), std::end(kGenericRows));
    rows[kCodePageRow].choices = choices;
    rows[kCodePageRow].default_value = "0";
    if (!SettingsForm(kGenericForm.Title(), rows).Run(shown)) return;
    const int index = shown.GetInt("CODEPAGE");
    config = shown;
    config.SetString("CODEPAGE", index >= 0 && index < int(names.size()) ? names[index].View() : "ascii");
    config.SetString("HOME", HexEncodeUpper(HexSetting(shown, "HOME")).View());
}

constexpr SettingRow kInternalRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"SHOW_SYS_DATE", "Show system date instead of cashier date", SettingKind::Check, 1},
    {"TITLE", "Idle title", SettingKind::Text, 31},
};
constexpr SettingsForm kInternalForm("Internal Display", kInternalRows);

constexpr SettingsForm kNcrForm("NCR 7460 Internal Display", kInternalRows);

// The LCD's set-up: each instruction and the pause it needs before the next.
struct NcrStep {
    uint8_t instruction;
    int wait_ms;
};
constexpr NcrStep kNcrSetup[] = {{0x38, 100}, {0x01, 10}, {0x0C, 10}, {0x06, 2}, {0x01, 2}, {0x02, 2}};
constexpr uint8_t kNcrLine1 = 0x80;
constexpr uint8_t kNcrLine2 = 0xC0;
// Control register bits: 0 the strobe, 2 held clear, 3 selects instructions over characters.
constexpr uint8_t kNcrStrobe = 0x01;
constexpr uint8_t kNcrReset = 0x04;
constexpr uint8_t kNcrInstruction = 0x08;
constexpr int kNcrStrobeMicros = 60;

constexpr char kVellemanTwoLines1[] = "<ID00><L1><PA><FA><Ma><WA><FK><AA>";
constexpr char kVellemanTwoLines2[] = "<ID00><L2><PA><FA><Ma><WA><FK><AA>";
constexpr char kVellemanOneLine[] = "<ID00><L1><PA><FA><Ma><WA><FK><AD>";

}  // namespace

const DeviceType kGenericDisplayType{
    0x01020001,
    "Generic Costumer Display",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<GenericDisplay>(); },
    ConfigureGenericDisplay,
    nullptr,
    0,
    1,
    'G',
    99,
    &kGenericForm};

const DeviceType kInternalDisplayType{
    0x01020002,
    "Internal Display",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<InternalDisplay>(); },
    nullptr,
    nullptr,
    0,
    1,
    'G',
    99,
    &kInternalForm};

const DeviceType kNcrInternalDisplayType{
    0x01020003,
    "NCR 7460 Internal Display",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<NcrInternalDisplay>(); },
    nullptr,
    nullptr,
    0,
    1,
    'G',
    99,
    &kNcrForm};

const DeviceType kVellemanDisplayType{
    0x01020005,
    "Velleman MML30G",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<VellemanDisplay>(); },
    nullptr,
    nullptr,
    0,
    1,
    'G',
    99};

const DeviceType kChipcellDisplayType{
    0x01020008,
    "Chipcell LED8",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<ChipcellDisplay>(); },
    nullptr,
    nullptr,
    0,
    1,
    'G',
    99};

// Generic display.

void GenericDisplay::SetInfo(const DeviceConfig& config) {
    DisplayDevice::SetInfo(config);
    pause_home_ = config.GetInt("PAUSE_HOME") != 0;
    pause_lines_ = config.GetInt("PAUSE_LINES") != 0;
}

void GenericDisplay::Init() {
    SetSize(std::min(Config().GetInt("COLUMNS"), kMaxColumns), Config().GetInt("LINES"));
    DisplayDevice::Init();
    home_ = HexSetting(Config(), "HOME");
    newline_ = HexSetting(Config(), "NEWLINE");
    const std::string init = HexSetting(Config(), "INIT");
    if (!init.empty() && PortEnd()) Write(*PortEnd(), init);
}

void GenericDisplay::Send(std::string_view bytes, bool pause) {
    Write(*PortEnd(), bytes);
    if (pause) PortEnd()->Pause(kPauseMs);
}

void GenericDisplay::ShowLines(const DisplayRecord& record, std::string_view line1, std::string_view line2) {
    if (!PortEnd()) return;
    Send(home_, pause_home_);
    const int kind = record.kind > 1 ? record.kind - 2 : record.kind;
    if (kind == 0 || Lines() > 1) {
        Send(line1, pause_lines_);
        if (kind == 0 && Lines() < 2) return;
    }
    if (!newline_.empty()) Send(newline_, pause_lines_);
    Write(*PortEnd(), line2);
}

// Internal display: the controller lays the record out on its own display.

void InternalDisplay::ShowLines(const DisplayRecord& record, std::string_view, std::string_view) {
    if (!PortEnd()) return;
    const auto bytes = record.Encode();
    PortEnd()->Write(std::span<const uint8_t>(bytes).subspan(1));
}

// NCR 7460 built-in LCD.

void NcrInternalDisplay::SetInfo(const DeviceConfig& config) {
    DisplayDevice::SetInfo(config);
    SetSize(20, 2);
}

void NcrInternalDisplay::SetControl(uint8_t control) {
    control_ = control;
    const uint8_t message[] = {static_cast<uint8_t>(ParallelCode::WriteControl), control_};
    (void)PortEnd()->ControlPeer(message);
}

void NcrInternalDisplay::Strobe(uint8_t byte) {
    DelayMicros(kNcrStrobeMicros);
    const uint8_t data[] = {static_cast<uint8_t>(ParallelCode::WriteData), byte};
    (void)PortEnd()->ControlPeer(data);
    SetControl(control_ & ~kNcrStrobe);
    SetControl(control_ | kNcrStrobe);
}

void NcrInternalDisplay::Instruction(uint8_t byte) {
    SetControl(control_ | kNcrInstruction);
    Strobe(byte);
}

void NcrInternalDisplay::Character(uint8_t byte) {
    SetControl(control_ & ~kNcrInstruction);
    Strobe(byte);
}

void NcrInternalDisplay::Init() {
    SetSize(20, 2);
    DisplayDevice::Init();
    control_ = 0;
    lines_waiting_ = false;
    setup_step_ = kSetupSteps;
    if (!PortEnd()) return;
    SetControl(control_ & ~kNcrReset);
    SetControl(control_ | kNcrStrobe);
    SetControl(control_ & ~kNcrInstruction);
    setup_step_ = 0;
    step_due_ms_ = MonotonicMillis();
    Poll();
}

void NcrInternalDisplay::Poll() {
    if (!IsSetUp() && PortEnd() && MonotonicMillis() >= step_due_ms_) {
        const NcrStep& step = kNcrSetup[setup_step_++];
        Instruction(step.instruction);
        // Even the last pause is waited out before lines go out.
        step_due_ms_ = MonotonicMillis() + step.wait_ms;
        return;
    }
    if (IsSetUp() && lines_waiting_ && MonotonicMillis() >= step_due_ms_) {
        lines_waiting_ = false;
        WriteLines(std::string_view(waiting1_.data(), Columns()),
                   std::string_view(waiting2_.data(), Columns()));
        return;
    }
    (void)Idle();
}

void NcrInternalDisplay::WriteLines(std::string_view line1, std::string_view line2) {
    Instruction(kNcrLine1);
    for (char c : line1) Character(static_cast<uint8_t>(c));
    Instruction(kNcrLine2);
    for (char c : line2) Character(static_cast<uint8_t>(c));
}

// Idle screens are shown like any other record: the kind is not consulted.
void NcrInternalDisplay::ShowLines(const DisplayRecord&, std::string_view line1, std::string_view line2) {
    if (!PortEnd()) return;
    if (IsSetUp() && MonotonicMillis() >= step_due_ms_) {
        WriteLines(line1, line2);
        return;
    }
    const size_t n1 = std::min(line1.size(), waiting1_.size()), n2 = std::min(line2.size(), waiting2_.size());
    waiting1_.fill(' ');
    waiting2_.fill(' ');
    std::copy_n(line1.begin(), n1, waiting1_.begin());
    std::copy_n(line2.begin(), n2, waiting2_.begin());
    lines_waiting_ = true;
}

// Velleman message board.

void VellemanDisplay::SetInfo(const DeviceConfig& config) {
    DisplayDevice::SetInfo(config);
    if (config.GetInt("2LINES") != 0)
        SetSize(20, 2);
    else
        SetSize(15, 1);
}

void VellemanDisplay::Poll() {
    if (DeviceLinkEnd* port = PortEnd())
        while (port->ReadByte() >= 0) {
        }
    (void)Idle();
}

std::string VellemanDisplay::Frame(std::string_view text) {
    text = text.substr(0, kMaxFrameText);
    uint8_t check = 0x0F;
    for (char c : text) check ^= static_cast<uint8_t>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "%02X<E>", check);
    return std::string(text) + tail;
}

void VellemanDisplay::ShowLines(const DisplayRecord& record, std::string_view line1, std::string_view line2) {
    if (!PortEnd() || record.kind > 1) return;
    if (Lines() > 1) {
        Write(*PortEnd(), Frame(std::string(kVellemanTwoLines1) + std::string(line1)));
        Write(*PortEnd(), Frame(std::string(kVellemanTwoLines2) + std::string(line2)));
    } else {
        Write(*PortEnd(), Frame(std::string(kVellemanOneLine) + std::string(line1)));
    }
}

// Chipcell LED8.

void ChipcellDisplay::Init() {
    SetSize(kDigits, 1);
    DisplayDevice::Init();
    if (PortEnd()) Write(*PortEnd(), "\x1b@\x0c");
}

// The total is the record's amount as a number, not its text: the text carries the currency.
int ChipcellDisplay::Control(std::span<const uint8_t> message) {
    if (!PortEnd()) return kDisplayHandled;
    std::optional<DisplayRecord> record = DisplayRecord::Decode(message);
    if (!record) return kDisplayHandled;
    char total[32];
    std::snprintf(total, sizeof total, "%.2f", record->amount2);
    ShowLines(*record, "", std::string_view(total).substr(0, kDigits));
    return kDisplayHandled;
}

void ChipcellDisplay::ShowLines(const DisplayRecord&, std::string_view, std::string_view line2) {
    if (!PortEnd()) return;
    Write(*PortEnd(), "\x0c\x1bQA" + std::string(line2) + "\r");
}

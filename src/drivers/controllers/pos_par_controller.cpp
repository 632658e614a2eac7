#include "drivers/controllers/pos_par_controller.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "devices/config/device_config.h"
#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "drivers/controllers/controller_support.h"
#include "foundation/format/money.h"
#include "foundation/log/log.h"
#include "foundation/platform/port_io.h"
#include "foundation/time/clocks.h"
#include "foundation/time/delay.h"

namespace {

enum Port : uint16_t {
    kDrawerPortIo = 0x200,    // bit 4 drives the drawer solenoid
    kDisplayPortIo = 0x201,   // write: display data; read: the status below
    kTrack1Data = 0x202,      // next track 1 byte
    kTrack2Data = 0x203,      // next track 2 byte
    kContrastPortIo = 0x2E4,  // the contrast potentiometer
};

enum StatusBit : uint8_t {
    kTrack1Ready = 0x01,
    kTrack2Ready = 0x02,
    kNoCard = 0x04,
    kDisplayBusy = 0x80,
};

enum ContrastBit : uint8_t {
    kContrastPulse = 0x01,
    kContrastSelect = 0x04,
    kContrastDown = 0x08,
};

constexpr uint8_t kDrawerSolenoid = 0x10;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCardLineEnd = 13;
constexpr size_t kMaxTrackBytes = 256;
// A swipe lasts well under a second; a reader whose "no card" bit never comes back is given up.
constexpr int64_t kSwipeLimitMs = 2000;
// The display's set-up sequence after it is cleared.
constexpr uint8_t kDisplaySetup[] = {0x1B, 0x43, 0x92, 0x4C, 0x1E, 0x71, 0x24, 0x03};

uint8_t In(uint16_t port) { return PortInByte(port).value_or(0xFF); }
void Out(uint16_t port, int value) { (void)PortOutByte(port, value); }

constexpr SettingChoice kLightChoices[] = {{"Very dark", 0}, {"Dark", 1}, {"Normal", 2}, {"Bright", 3}};
constexpr SettingChoice kPulseChoices[] = {{"50 ms", 50}, {"100 ms", 100}, {"200 ms", 200}, {"400 ms", 400}};

constexpr SettingRow kPosParRows[] = {
    {"NAME", "Name", SettingKind::Text, 127},
    {"DISPLAYLIGHT", "Costumer display", SettingKind::Choice, 1, "3", kLightChoices},
    {"DRAWERPULSE", "Drawer pulse time", SettingKind::Choice, 3, "100", kPulseChoices},
    {"", "Magnetic stripe reader", SettingKind::Label},
    {"CARDTRACK1", "Track 1", SettingKind::Check, 1, "0"},
    {"CARDTRACK2", "Track 2", SettingKind::Check, 1, "0"},
    {"CONTRAST", "LCD Contrast", SettingKind::Number, 3, "52"},
};
constexpr SettingsForm kPosParForm("POS PAR Microsystems", kPosParRows);

void WritePosParDefaults(DeviceConfig& config) {
    if (config.GetInt("DRAWERPULSE") == 0) kPosParForm.WriteDefaults(config);
}

std::unique_ptr<Device> CreatePosPar(uint32_t) { return std::make_unique<PosParController>(); }

}  // namespace

const DeviceType kPosParControllerType{PosParController::kTypeId,
                                       "POS PAR Microsystems",
                                       CreatePosPar,
                                       nullptr,
                                       WritePosParDefaults,
                                       3,
                                       0,
                                       78,
                                       99,
                                       &kPosParForm};

void PosParController::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    const int pulse = config.GetInt("DRAWERPULSE");
    drawer_pulse_ms_ = pulse > 0 ? std::min(pulse, 400) : 100;
    track1_ = config.GetInt("CARDTRACK1") != 0;
    track2_ = config.GetInt("CARDTRACK2") != 0;
    contrast_ = std::clamp(kPosParForm.IntValue(config, "CONTRAST"), 0, 100);
}

void PosParController::Init() {
    if (PortIoEnable() != PlatformResult::Done) {
        Log(LogCategory::Device, 1, "%s unavailable: no access to the I/O ports", GetName().CStr());
        status = kDeviceUnavailable;
        return;
    }
    display_failed_ = false;
    // From the minimum, so that the setting is reached whatever the potentiometer held.
    StepContrast(-kContrastSteps);
    StepContrast(contrast_);
    ClearDisplay();
    for (uint8_t byte : kDisplaySetup) WriteDisplay(byte);
    status = kDeviceReady;
}

bool PosParController::Close(bool) {
    if (status != kDeviceUnavailable) ClearDisplay();
    return true;
}

void PosParController::Poll() {
    if (status == kDeviceUnavailable) return;
    if (DeviceLinkEnd* display = Port(kDisplayPort); display && display->Pending() > 0) ShowRecord();
    if (DeviceLinkEnd* drawer = Port(kDrawerPort);
        drawer && drawer->Pending() > 0 && DrawerAsksToOpen(*drawer))
        PulseDrawer();
    if (Port(kCardReaderPort) && (track1_ || track2_) && (In(kDisplayPortIo) & kNoCard) == 0) ReadCard();
}

void PosParController::WriteDisplay(uint8_t byte) {
    if (display_failed_) return;
    for (int i = 0; i < kDisplayBusyReads; ++i)
        if ((In(kDisplayPortIo) & kDisplayBusy) == 0) {
            Out(kDisplayPortIo, byte);
            return;
        }
    display_failed_ = true;
}

void PosParController::ClearDisplay() {
    for (uint8_t byte : {kEsc, uint8_t{'H'}, uint8_t{0}}) WriteDisplay(byte);
    for (int i = 0; i < 80; ++i) WriteDisplay(' ');
}

void PosParController::StepContrast(int steps) {
    uint8_t value = In(kContrastPortIo);
    value = steps < 0 ? value | kContrastDown : value & ~kContrastDown;
    Out(kContrastPortIo, value);
    SmallDelay(1);
    value |= kContrastSelect;
    for (int i = 0; i < std::abs(steps); ++i) {
        Out(kContrastPortIo, value & ~kContrastPulse);
        SmallDelay(2);
        Out(kContrastPortIo, value | kContrastPulse);
        SmallDelay(2);
    }
    Out(kContrastPortIo, value & ~kContrastPulse);
    SmallDelay(2);
    Out(kContrastPortIo, value & ~(kContrastPulse | kContrastSelect));
    SmallDelay(20);
}

void PosParController::ShowRecord() {
    const std::optional<DisplayRecord> record = ReadControllerDisplayRecord(*Port(kDisplayPort));
    if (!record) return;
    // The second currency under each amount that is shown.
    const auto other_currency = [](const std::array<char, DisplayRecord::kFieldSize>& amount_text,
                                   double amount, const char* format, size_t width) {
        std::string text;
        if (!DisplayRecord::FieldText(amount_text).empty())
            text = std::string(FormatOtherCurrency(amount).View().substr(0, 31));
        std::string line(String::Format(format, text.c_str()).View());
        line.resize(width, ' ');
        return line;
    };
    std::string screen;
    screen += ControllerDisplayLine(DisplayRecord::FieldText(record->text1),
                                    DisplayRecord::FieldText(record->amount_text1))
                  .View();
    screen += other_currency(record->amount_text1, record->amount1, "%19s ", 20);
    screen += ControllerDisplayLine(DisplayRecord::FieldText(record->text2),
                                    DisplayRecord::FieldText(record->amount_text2))
                  .View();
    screen += other_currency(record->amount_text2, record->amount2, "%19s", 19);
    for (uint8_t byte : {kEsc, uint8_t{'H'}, uint8_t{0}}) WriteDisplay(byte);
    for (char c : screen) WriteDisplay(static_cast<uint8_t>(c));
}

void PosParController::PulseDrawer() {
    const uint8_t value = In(kDrawerPortIo);
    Out(kDrawerPortIo, value | kDrawerSolenoid);
    SmallDelay(drawer_pulse_ms_);
    Out(kDrawerPortIo, value & ~kDrawerSolenoid);
}

// The whole swipe in one loop, so that no track byte is lost between polls.
void PosParController::ReadCard() {
    std::vector<uint8_t> track1, track2;
    bool data1 = false, data2 = false;
    const int64_t start = MonotonicMillis();
    for (;;) {
        const uint8_t state = In(kDisplayPortIo);
        if ((state & kNoCard) != 0 || TimeoutExpired(start, kSwipeLimitMs)) break;
        if (track1_ && (state & kTrack1Ready) != 0 && track1.size() < kMaxTrackBytes) {
            track1.push_back(In(kTrack1Data));
            data1 = data1 || track1.back() != 0;
        }
        if (track2_ && (state & kTrack2Ready) != 0 && track2.size() < kMaxTrackBytes) {
            track2.push_back(In(kTrack2Data));
            data2 = data2 || track2.back() != 0;
        }
    }
    if (!data1) track1.clear();
    if (!data2) track2.clear();
    if (track1.empty() && track2.empty()) return;
    DeviceLinkEnd* reader = Port(kCardReaderPort);
    for (const String& text : DecodeSwipe(track1, track2)) SendCardText(*reader, text, kCardLineEnd);
}

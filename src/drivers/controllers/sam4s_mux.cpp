#include "drivers/controllers/sam4s_mux.h"

#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/mman.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/displays/display_device.h"
#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "drivers/controllers/controller_keys.h"
#include "drivers/controllers/controller_support.h"
#include "foundation/log/log.h"
#include "foundation/platform/system_calls.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "ui/input/card_data.h"
#include "ui/input/key_ring.h"

namespace {

constexpr int kBus0 = 0;
constexpr int kBus1 = 1;
constexpr const char* kBusPaths[] = {"/dev/spidev0.0", "/dev/spidev1.0"};
constexpr const char* kReaderLinkPath = "/dev/ttyS1";
constexpr const char* kSecondLinkPath = "/dev/ttyS5";
constexpr int kLinkBaud = 19200;
constexpr uint8_t kEsc = 0x1B;
constexpr int kDisplayColumns = 16;
constexpr int kDisplayLines = 2;
constexpr int kPrinterSlice = 32;
constexpr int64_t kReportTicks = 3;

// SPS530 message starts and their ends.
constexpr uint8_t kSensorMessage = 0xD3;
constexpr uint8_t kTrack1 = 0xE1, kTrack2 = 0xE2, kTrack3 = 0xE3, kTrackEnd = 0xEE;
constexpr uint8_t kKeyIdMessage = 0xE4, kKeyIdEnd = 0xEF;
constexpr uint8_t kStatusMessage = 0xF8, kStatusEnd = 0xF9;
constexpr uint8_t kSleepKey = 0xC2;
constexpr size_t kKeyIdBytes = 8;

// SPS2000 frames.
constexpr uint8_t kDle = 0x10, kStx = 0x02, kEtx = 0x03;
constexpr size_t kMinFrame = 7;

constexpr uint32_t kSolenoidBit = 1u << 1;
constexpr uint32_t kSensorBit = 1u << 3;
constexpr uint32_t kToneTimerBit = 1u << 12;

bool OpensMessage(uint8_t byte) {
    return (byte >= 0xD1 && byte <= 0xD4) || (byte >= kTrack1 && byte <= kKeyIdMessage) ||
           byte == kStatusMessage;
}

struct KeyRow {
    uint8_t key;
    uint8_t scan;
    char character;
};
// The front panel's keys as PC keys (0x41..0x44, 0x57, 0x58: F7 to F10, F11, F12).
constexpr KeyRow kKeyTable[] = {
    {0x82, 0x0B, '0'}, {0x81, 0x02, '1'}, {0x8B, 0x03, '2'},  {0x95, 0x04, '3'},  {0x80, 0x05, '4'},
    {0x8A, 0x06, '5'}, {0x94, 0x07, '6'}, {0x7F, 0x08, '7'},  {0x89, 0x09, '8'},  {0x93, 0x0A, '9'},
    {0x8C, 0x0B, '0'}, {0x96, 0x34, '.'}, {0x7E, 0x01, 0x1B}, {0xA0, 0x1C, 0x0D}, {0xC5, 0x41, 0},
    {0xC1, 0x42, 0},   {0xC3, 0x43, 0},   {0xC6, 0x44, 0},    {0xC4, 0x57, 0},    {0xC7, 0x58, 0},
};
// This key stands for two zeros.
constexpr uint8_t kDoubleZeroKey = 0x8C;

constexpr SettingChoice kMachines[] = {{"SPS530", 530}, {"SPS2000", 2000}};
constexpr SettingChoice kBeepModes[] = {{"None", 0}, {"Long", 1}, {"Short", 2}};
constexpr SettingRow kRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"MACHINE", "Machine", SettingKind::Choice, 4, nullptr, kMachines},
    {"BEEP_MODE", "Beep Mode", SettingKind::Choice, 1, nullptr, kBeepModes},
    {"BRIGHTNESS", "Brightness %", SettingKind::Number, 3},
};
constexpr SettingsForm kForm("SAM4S Mux", kRows);

// Shows the values as the driver takes them (a missing or low machine is an SPS2000) and keeps a
// typed brightness within 0 to 100.
void ConfigureSam4s(DeviceConfig& config) {
    DeviceConfig shown = config;
    if (shown.GetInt("MACHINE") < 1) shown.SetInt("MACHINE", 2000);
    if (!shown.Has("BEEP_MODE")) shown.SetInt("BEEP_MODE", 1);
    if (!shown.Has("BRIGHTNESS")) shown.SetInt("BRIGHTNESS", 100);
    if (!kForm.Run(shown)) return;
    for (const char* key : {"NAME", "MACHINE", "BEEP_MODE"})
        config.SetString(key, shown.GetString(key).View());
    config.SetInt("BRIGHTNESS", std::clamp(shown.GetInt("BRIGHTNESS"), 0, 100));
}

}  // namespace

const DeviceType kSam4sMuxType{
    Sam4sMuxController::kTypeId,
    "SAM4S Mux",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<Sam4sMuxController>(); },
    ConfigureSam4s,
    nullptr,
    6,
    0,
    'N',
    99};

Sam4sMuxController::~Sam4sMuxController() { (void)Close(true); }

uint8_t Sam4sMuxController::BrightnessByte(int percent) {
    return static_cast<uint8_t>(-114 - (13 * percent + 50) / 100);
}

void Sam4sMuxController::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    machine_ = config.GetInt("MACHINE") == 530 ? Machine::Sps530 : Machine::Sps2000;
    beep_ = static_cast<BeepMode>(config.Has("BEEP_MODE") ? std::clamp(config.GetInt("BEEP_MODE"), 0, 2) : 1);
    brightness_ = config.Has("BRIGHTNESS") ? std::clamp(config.GetInt("BRIGHTNESS"), 0, 100) : 100;
}

void Sam4sMuxController::Init() {
    // A restart without a close must not leave the devices of the last start open.
    (void)Close(true);
    status = kDeviceReady;
    sensor_bits_ = 0;
    reported_bits_ = 0;
    report_tick_ = 0;
    count_ = 0;
    frame_state_ = 0;
    if (machine_ == Machine::Sps530)
        InitSps530();
    else
        InitSps2000();
}

void Sam4sMuxController::Poll() {
    if (status == kDeviceUnavailable) return;
    ReportDrawers();
    if (machine_ == Machine::Sps530)
        PollSps530();
    else
        PollSps2000();
}

bool Sam4sMuxController::Close(bool) {
    for (int& bus : buses_) {
        if (bus >= 0) (void)Sys().Close(bus);
        bus = -1;
    }
    CloseSps2000();
    return true;
}

// Drawers hear of changes only: a query (2) gets no answer.
void Sam4sMuxController::ReportDrawers() {
    const int64_t now = GetTicks();
    if (now - report_tick_ <= kReportTicks) return;
    report_tick_ = now;
    if (sensor_bits_ == reported_bits_) return;
    for (int n = 0; n < 3; ++n) {
        const int bit = 1 << n;
        if (((sensor_bits_ ^ reported_bits_) & bit) == 0) continue;
        WriteByteToPort(Port(kDrawerPorts[n]), (sensor_bits_ & bit) == 0 ? 1 : 0);
    }
    reported_bits_ = sensor_bits_;
}

void Sam4sMuxController::HandleKeyId(std::span<const uint8_t> id) {
    if (id.size() != kKeyIdBytes) return;
    if (std::ranges::all_of(id, [](uint8_t b) { return b == 0; })) {
        ForceCardEvents();
        return;
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : id) {
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 15]);
    }
    InjectControllerKey(text);
}

void Sam4sMuxController::WriteTrack(uint8_t sentinel, std::span<const uint8_t> track) {
    DeviceLinkEnd* reader = Port(kReaderPort);
    if (!reader) return;
    std::vector<uint8_t> text;
    text.reserve(track.size() + 2);
    text.push_back(sentinel);
    text.insert(text.end(), track.begin(), track.end());
    text.push_back('\n');
    reader->Write(text);
}

void Sam4sMuxController::Store(uint8_t byte) {
    if (count_ >= kBufferSize) {
        // A message that outgrows the buffer is dropped whole.
        count_ = 0;
        frame_state_ = 0;
        return;
    }
    buffer_[count_++] = byte;
}

// SPS530 ------------------------------------------------------------------------------------------

void Sam4sMuxController::Transfer(int bus, std::span<const uint8_t> bytes) {
    const int descriptor = buses_[bus];
    if (descriptor < 0 || bytes.empty()) return;
    std::vector<uint8_t> received(bytes.size(), 0);
    spi_ioc_transfer transfer{};
    transfer.tx_buf = reinterpret_cast<uintptr_t>(bytes.data());
    transfer.rx_buf = reinterpret_cast<uintptr_t>(received.data());
    transfer.len = static_cast<uint32_t>(bytes.size());
    transfer.bits_per_word = 8;
    if (Sys().Ioctl(descriptor, SPI_IOC_MESSAGE(1), &transfer) < 0) return;
    if (bus == kBus0)
        for (uint8_t byte : received) ParseByte(byte);
}

void Sam4sMuxController::SwitchDisplayOn() {
    display_on_ = true;
    Transfer(kBus1, {0x10, 0x05, 0x01});
    Transfer(kBus1, {0x10, 0x05, BrightnessByte(brightness_)});
}

void Sam4sMuxController::InitSps530() {
    for (int bus : {kBus0, kBus1}) buses_[bus] = Sys().Open(kBusPaths[bus], O_RDWR | O_CLOEXEC);
    if (buses_[kBus0] < 0) {
        status = kDeviceUnavailable;
        Log(LogCategory::Device, 1, "%s unavailable: no access to %s", GetName().CStr(), kBusPaths[kBus0]);
    }
    Transfer(kBus0, {0x10, 0x04, 0x05});
    Transfer(kBus0, {0x10, 0x04, 0x06});
    if (DeviceLinkEnd* display = Port(kDisplayPort))
        if (auto* device = dynamic_cast<DisplayDevice*>(&display->Peer()))
            device->SetSize(kDisplayColumns, kDisplayLines);
    display_on_ = false;
    Transfer(kBus1, {0x10, 0x05, 0x81});
    SwitchDisplayOn();
    Transfer(kBus0, {0x1D, 0x61, 0x01});
    Transfer(kBus0, {0x10, 0x04, 0x01});
    if (DeviceLinkEnd* printer = Port(kPrinterPort)) printer->SetPeerStatus(kDeviceReady);
}

void Sam4sMuxController::PollSps530() {
    Transfer(kBus0, {0xFF});
    for (int n = 0; n < 3; ++n) {
        DeviceLinkEnd* drawer = Port(kDrawerPorts[n]);
        if (drawer && DrawerAsksToOpen(*drawer))
            Transfer(kBus0, {kEsc, 'p', static_cast<uint8_t>(n), 0x80, 0x80});
    }
    if (DeviceLinkEnd* display = Port(kDisplayPort); display && display->Pending() > 0) {
        if (auto* device = dynamic_cast<DisplayDevice*>(&display->Peer()))
            device->SetSize(kDisplayColumns, kDisplayLines);
        const std::optional<DisplayRecord> record = ReadControllerDisplayRecord(*display);
        if (record && buses_[kBus1] >= 0 && display_on_) {
            const DisplayLines lines = FormatDisplayLines(*record, kDisplayColumns, "ascii");
            std::vector<uint8_t> bytes = {kEsc, 0x40};
            bytes.insert(bytes.end(), lines.line1.View().begin(), lines.line1.View().end());
            bytes.push_back('\n');
            bytes.insert(bytes.end(), lines.line2.View().begin(), lines.line2.View().end());
            Transfer(kBus1, bytes);
        }
    }
    if (DeviceLinkEnd* printer = Port(kPrinterPort)) {
        std::vector<uint8_t> bytes;
        for (int byte; static_cast<int>(bytes.size()) < kPrinterSlice && (byte = printer->ReadByte()) >= 0;)
            bytes.push_back(static_cast<uint8_t>(byte));
        if (printer->QueueEmpty()) printer->SetPeerStatus(kDeviceReady);
        Transfer(kBus0, bytes);
    }
}

void Sam4sMuxController::ParseByte(uint8_t byte) {
    if (count_ == 0) {
        if (OpensMessage(byte))
            Store(byte);
        else if (byte <= 0xEF)
            HandleKey(byte);
        return;
    }
    Store(byte);
    if (count_ == 0) return;  // dropped: it outgrew the buffer
    switch (buffer_[0]) {
        case kSensorMessage:
            sensor_bits_ = byte;
            count_ = 0;
            break;
        case kTrack1:
        case kTrack2:
        case kTrack3:
            if (byte == kTrackEnd) {
                const uint8_t sentinel = buffer_[0] == kTrack1 ? ';' : buffer_[0] == kTrack2 ? '=' : '?';
                WriteTrack(sentinel, std::span<const uint8_t>(buffer_.data() + 1, count_ - 1));
                count_ = 0;
            }
            break;
        case kKeyIdMessage:
            if (byte == kKeyIdEnd) {
                HandleKeyId(std::span<const uint8_t>(buffer_.data() + 1, count_ - 2));
                count_ = 0;
            }
            break;
        case kStatusMessage:
            if (byte == kStatusEnd) count_ = 0;
            break;
        default:  // 0xD1, 0xD2, 0xD4: their second byte is not used
            count_ = 0;
            break;
    }
}

void Sam4sMuxController::HandleKey(uint8_t key) {
    bool handled = false;
    if (key == kSleepKey) {
        Transfer(kBus1, {0x10, 0x05, 0x80});
        display_on_ = false;
        std::vector<uint8_t> blank = {kEsc, 0x40};
        blank.insert(blank.end(), kDisplayColumns, ' ');
        blank.push_back('\n');
        blank.insert(blank.end(), kDisplayColumns, ' ');
        Transfer(kBus1, blank);
        Transfer(kBus1, {0x10, 0x05, 0x00});
        Transfer(kBus0, {0x1D, 0x61, 0x00});
        SetControllerScreen(false);
        handled = true;
    } else if (key >= 0xC1 && key <= 0xC7 && !display_on_) {
        SetControllerScreen(true);
        Transfer(kBus1, {0x10, 0x05, 0x81});
        SwitchDisplayOn();
        Transfer(kBus0, {0x1D, 0x61, 0x01});
        handled = true;
    }
    if (beep_ == BeepMode::Long) Transfer(kBus0, {0x10, 0x05, 0x32});
    if (beep_ == BeepMode::Short) Transfer(kBus0, {0x10, 0x05, 0x30, 0x10, 0x05, 0x31});
    if (handled) return;
    const auto row = std::ranges::find(kKeyTable, key, &KeyRow::key);
    if (row == std::end(kKeyTable)) {
        InjectCardData(String::Format("999%07d", key).View(), kCardBarCode, -1);
        return;
    }
    PushKey(row->scan, row->character);
    if (key == kDoubleZeroKey) PushKey(row->scan, row->character);
}

// SPS2000 -----------------------------------------------------------------------------------------

uint32_t Sam4sMuxController::ReadRegister(volatile uint32_t* block, size_t offset) const {
    return block ? block[offset / 4] : 0;
}

void Sam4sMuxController::WriteRegister(volatile uint32_t* block, size_t offset, uint32_t value) {
    if (block) block[offset / 4] = value;
}

void Sam4sMuxController::InitSps2000() {
    memory_ = Sys().Open("/dev/mem", O_RDWR | O_SYNC | O_CLOEXEC);
    if (memory_ >= 0) {
        for (auto [block, address] : {std::pair{&timer_, kTimerBlock}, std::pair{&gpio_, kGpioBlock}}) {
            void* mapped = Sys().MapSharedAt(memory_, kBlockSize, address);
            *block = mapped == MAP_FAILED ? nullptr : static_cast<volatile uint32_t*>(mapped);
        }
    }
    if (!gpio_) {
        status = kDeviceUnavailable;
        Log(LogCategory::Device, 1, "%s unavailable: no access to the physical memory", GetName().CStr());
    } else {
        uint32_t config = ReadRegister(gpio_, kPinConfig);
        config = (config & ~0x0Cu) | 0x04u;  // pin 1 drives the solenoid
        config &= ~0xC0u;                    // pin 3 reads the sensor
        WriteRegister(gpio_, kPinConfig, config);
        WriteRegister(gpio_, kPullUp, ReadRegister(gpio_, kPullUp) | 0x02u | 0x08u);
    }
    for (SerialLine* link : {&reader_link_, &second_link_}) {
        if (!link->Open(link == &reader_link_ ? kReaderLinkPath : kSecondLinkPath)) continue;
        link->Apply(link->RawSettings(kLinkBaud));
    }
}

void Sam4sMuxController::StartDrawerPulse() {
    StopDrawerPulse();
    RegisterProcess("StopDrawerPulse", EndDrawerPulse, this, 0);
    SetProcessDelay(EndDrawerPulse, this, kPulseMs);
    pulse_running_ = true;
    WriteRegister(gpio_, kPinData, ReadRegister(gpio_, kPinData) | kSolenoidBit);
}

void Sam4sMuxController::StopDrawerPulse() {
    if (!pulse_running_) return;
    UnregisterProcess(EndDrawerPulse, this);
    pulse_running_ = false;
    WriteRegister(gpio_, kPinData, ReadRegister(gpio_, kPinData) & ~kSolenoidBit);
}

bool Sam4sMuxController::EndDrawerPulse(void* context) {
    static_cast<Sam4sMuxController*>(context)->StopDrawerPulse();
    return true;
}

void Sam4sMuxController::PollSps2000() {
    if (DeviceLinkEnd* drawer = Port(kDrawerPorts[0]); drawer && DrawerAsksToOpen(*drawer))
        StartDrawerPulse();
    // The other drawer ports have no hardware here: what their drawers ask is dropped.
    for (int n = 1; n < 3; ++n)
        if (DeviceLinkEnd* drawer = Port(kDrawerPorts[n])) (void)DrawerAsksToOpen(*drawer);
    sensor_bits_ = (ReadRegister(gpio_, kPinData) & kSensorBit) != 0 ? 1 : 0;
    if (DeviceLinkEnd* display = Port(kDisplayPort); display && display->Pending() > 0) {
        // This model has no display output: the record is taken and dropped.
        if (auto* device = dynamic_cast<DisplayDevice*>(&display->Peer()))
            device->SetSize(kDisplayColumns, kDisplayLines);
        (void)ReadControllerDisplayRecord(*display);
    }
    if (!reader_link_.IsOpen()) return;
    std::array<uint8_t, kBufferSize> bytes{};
    const std::optional<int> read = reader_link_.Read(bytes);
    if (!read) return;
    for (int i = 0; i < *read; ++i) FrameByte(bytes[i]);
}

void Sam4sMuxController::FrameByte(uint8_t byte) {
    switch (frame_state_) {
        case 0:
            if (byte == kDle) {
                count_ = 0;
                Store(byte);
                frame_state_ = 1;
            }
            break;
        case 1:
            if (byte == kStx) {
                Store(byte);
                frame_state_ = 2;
            } else {
                count_ = 0;
                frame_state_ = 0;
            }
            break;
        case 2:
            Store(byte);
            if (count_ > 0 && byte == kDle) frame_state_ = 3;
            break;
        case 3:
            if (byte == kDle) {
                frame_state_ = 2;  // a doubled DLE stands for one
            } else if (byte == kEtx) {
                Store(byte);
                if (count_ > 0) frame_state_ = 4;
            }
            break;
        case 4:
            Store(byte);
            if (count_ > 0) HandleFrame();
            count_ = 0;
            frame_state_ = 0;
            break;
    }
}

void Sam4sMuxController::HandleFrame() {
    if (count_ < kMinFrame) return;
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < count_; ++i) sum = static_cast<uint8_t>(sum + buffer_[i]);
    if (buffer_[count_ - 1] != static_cast<uint8_t>(~sum)) return;
    const uint8_t type = buffer_[2];
    // Between the type and the closing DLE ETX and check byte.
    const std::span<const uint8_t> payload(buffer_.data() + 3, count_ - 6);
    if (type == '1') {
        HandleKeyId(payload);
    } else if ((type == 'P' || type == 'Q' || type == 'R') && !payload.empty()) {
        const uint8_t sentinel = type == 'P' ? ';' : type == 'Q' ? '=' : '?';
        WriteTrack(sentinel, payload.subspan(1));
    }
}

void Sam4sMuxController::CloseSps2000() {
    if (timer_) WriteRegister(timer_, kTimerControl, ReadRegister(timer_, kTimerControl) & ~kToneTimerBit);
    StopDrawerPulse();
    for (volatile uint32_t** block : {&timer_, &gpio_}) {
        if (*block) (void)Sys().Unmap(const_cast<uint32_t*>(*block), kBlockSize);
        *block = nullptr;
    }
    if (memory_ >= 0) (void)Sys().Close(memory_);
    memory_ = -1;
    reader_link_.Close(false);
    second_link_.Close(false);
}

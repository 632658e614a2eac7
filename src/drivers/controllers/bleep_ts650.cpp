#include "drivers/controllers/bleep_ts650.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "devices/displays/display_device.h"
#include "devices/drawers/drawer_line.h"
#include "devices/links/device_connection.h"
#include "devices/ports/port_device.h"
#include "devices/settings/settings_form.h"
#include "drivers/controllers/controller_keys.h"
#include "drivers/controllers/controller_support.h"
#include "foundation/log/log.h"
#include "foundation/platform/port_io.h"
#include "foundation/time/clocks.h"
#include "ui/input/card_data.h"

namespace {

constexpr uint8_t kKeyIdStart = 0xF1;
constexpr uint8_t kKeyRemoved = 0xF2;
constexpr uint8_t kTrackStarts[] = {0xF3, 0xF5, 0xF7};
constexpr uint8_t kTrack1End = 0xF6;
constexpr uint8_t kTrack2End = 0xF4;
constexpr uint8_t kTrack3End = 0xF8;
constexpr int kBufferLimit = 255;
constexpr int kDisplayColumns = 20;
constexpr uint8_t kStartUp[] = {0x1F, 0x14, 0x11};
constexpr uint8_t kDisplayPrefix[] = {0x10, 0x00};

constexpr SettingRow kRows[] = {
    {"NAME", "Name", SettingKind::Text, 127},
    {"", "Magnetic stripe reader", SettingKind::Label},
    {"CARDTRACK1", "Track 1", SettingKind::Check, 1, "1"},
    {"CARDTRACK2", "Track 2", SettingKind::Check, 1, "1"},
};
constexpr SettingsForm kForm("Bleep TS650", kRows);

const SettingsForm& Form() { return kForm; }

void WriteDefaults(DeviceConfig& config) {
    if (!config.Has("CARDTRACK1")) Form().WriteDefaults(config);
}

bool IsTrackStart(uint8_t byte) { return std::ranges::find(kTrackStarts, byte) != std::end(kTrackStarts); }

}  // namespace

const DeviceType kBleepTs650Type{
    BleepTs650Controller::kTypeId,
    "Bleep TS650",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<BleepTs650Controller>(); },
    [](DeviceConfig& config) { (void)Form().Run(config); },
    WriteDefaults,
    4,
    1,
    'N',
    99};

void BleepTs650Controller::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    track1_ = Form().IntValue(config, "CARDTRACK1") != 0;
    track2_ = Form().IntValue(config, "CARDTRACK2") != 0;
}

void BleepTs650Controller::Init() {
    reception_ = Reception::Idle;
    count_ = 0;
    drawer_tick_ = 0;
    drawer_state_ = -1;
    drawers_usable_ = true;
    if (Port(kDrawerPorts[0]) || Port(kDrawerPorts[1])) {
        drawers_usable_ = PortIoEnabled() || PortIoEnable() == PlatformResult::Done;
        if (!drawers_usable_) {
            Log(LogCategory::Device, 1, "%s drawers unavailable: no access to the I/O ports",
                GetName().CStr());
            for (int index : kDrawerPorts)
                if (DeviceLinkEnd* drawer = Port(index)) drawer->SetPeerStatus(kDeviceUnavailable);
        }
    }
    WriteToPort(Input(0), kStartUp);
}

bool BleepTs650Controller::Close(bool force) {
    DeviceLinkEnd* display = Port(kDisplayPort);
    return !display || force || display->QueueEmpty();
}

int BleepTs650Controller::Control(std::span<const uint8_t> message) {
    DeviceLinkEnd* line = Input(0);
    if (!line || message.empty()) return 0;
    if (const std::optional<PortCode> code = PortCodeForScreenState(message)) {
        const auto byte = static_cast<uint8_t>(*code);
        (void)line->ControlPeer(std::span<const uint8_t>(&byte, 1));
    }
    return 0;
}

void BleepTs650Controller::EndTrack(uint8_t end) {
    DeviceLinkEnd* reader = Port(kReaderPort);
    if (!reader) return;
    for (int i = 0; i < count_; ++i) {
        uint8_t& c = buffer_[i];
        if (c == 13)
            c = '=';
        else if (c == 31)
            c = '?';
        else if (c == 11)
            c = ';';
    }
    buffer_[count_ - 1] = '\n';
    if ((end == kTrack1End && track1_) || (end == kTrack2End && track2_))
        reader->Write(std::span<const uint8_t>(buffer_.data() + 1, count_ - 1));
}

void BleepTs650Controller::Receive(uint8_t byte) {
    if (count_ < kBufferLimit) buffer_[count_++] = byte;
    if (byte == kKeyIdStart) {
        reception_ = Reception::KeyId;
        buffer_[0] = byte;
        count_ = 1;
    } else if (byte == kKeyRemoved) {
        ForceCardEvents();
    } else if (IsTrackStart(byte)) {
        reception_ = Reception::CardTrack;
        buffer_[0] = byte;
        count_ = 1;
    }
    switch (reception_) {
        case Reception::KeyId:
            if (count_ == 1) WriteByteToPort(Input(0), byte);
            if (count_ == 1 + kKeyIdLength) {
                if (Port(kReaderPort))
                    InjectControllerKey(
                        std::string_view(reinterpret_cast<const char*>(buffer_.data()) + 1, kKeyIdLength));
                reception_ = Reception::Idle;
                count_ = 0;
            }
            break;
        case Reception::CardTrack:
            if (byte == kTrack1End || byte == kTrack2End || byte == kTrack3End) {
                EndTrack(byte);
                reception_ = Reception::Idle;
                count_ = 0;
            }
            break;
        case Reception::Idle:
            count_ = 0;
            break;
    }
}

void BleepTs650Controller::PollDrawers() {
    int marks = 0;
    for (int bit = 0; bit < 2; ++bit) {
        DeviceLinkEnd* drawer = Port(kDrawerPorts[bit]);
        if (!drawer) continue;
        const int request = drawer->ReadByte();
        if (request == static_cast<int>(DrawerRequest::Open)) marks |= 1 << bit;
        if (request == static_cast<int>(DrawerRequest::ReportState))
            WriteByteToPort(drawer, drawer_state_ < 0 ? 0xFF : static_cast<uint8_t>(drawer_state_));
    }
    if (!drawers_usable_) return;
    if (marks != 0) (void)PortOutByte(kDrawerIoPort, marks * 2);
    DeviceLinkEnd* first = Port(kDrawerPorts[0]);
    if (!first || GetTicks() == drawer_tick_) return;
    drawer_tick_ = GetTicks();
    const std::optional<uint8_t> port = PortInByte(kDrawerIoPort);
    if (!port) return;
    const int state = ~*port & 1;
    if (state != drawer_state_) {
        drawer_state_ = state;
        WriteByteToPort(first, static_cast<uint8_t>(state));
    }
}

void BleepTs650Controller::Poll() {
    DeviceLinkEnd* line = Input(0);
    if (DeviceLinkEnd* display = Port(kDisplayPort); display && display->Pending() > 0) {
        const std::optional<DisplayRecord> record = ReadControllerDisplayRecord(*display);
        if (record && line) {
            const DisplayLines lines = FormatDisplayLines(*record, kDisplayColumns, "ascii");
            line->Write(kDisplayPrefix);
            line->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(lines.line1.CStr()),
                                                 kDisplayColumns));
            line->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(lines.line2.CStr()),
                                                 kDisplayColumns));
        }
    }
    if (line) {
        const int byte = line->ReadByte();
        if (byte >= 0) Receive(static_cast<uint8_t>(byte));
    }
    if (Port(kDrawerPorts[0]) || Port(kDrawerPorts[1])) PollDrawers();
}

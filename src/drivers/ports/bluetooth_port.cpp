#include "drivers/ports/bluetooth_port.h"

#include <array>

#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"

namespace {

constexpr SettingChoice kBaudRates[] = {{"1200", 1200},   {"2400", 2400},    {"4800", 4800},
                                        {"9600", 9600},   {"19200", 19200},  {"38400", 38400},
                                        {"57600", 57600}, {"115200", 115200}};

constexpr SettingRow kBluetoothRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"PORT", "Address", SettingKind::Text, 60, "1"},
    {"TIMEOUT", "Timeout", SettingKind::Number, 2, "10"},
    {"DELAY", "Delay", SettingKind::Number, 2, "10"},
    {"BAUDRATE", "Baud Rate", SettingKind::Choice, 0, "115200", kBaudRates},
};
constexpr SettingsForm kBluetoothForm("Bluetooth Port", kBluetoothRows);

void BluetoothDefaults(DeviceConfig& config) {
    if (config.GetInt("TIMEOUT") == 0) kBluetoothForm.WriteDefaults(config);
}

void ConfigureBluetooth(DeviceConfig& config) { (void)kBluetoothForm.Run(config); }

}  // namespace

const DeviceType kBluetoothPortType = {
    .type_id = 0x06020005,
    .name = "Bluetooth Port",
    .create = [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<BluetoothPort>(); },
    .configure = ConfigureBluetooth,
    .set_defaults = BluetoothDefaults,
    .ports = 1,
    .inputs = 0,
    .icon = 77,
    .code_limit = 999,
};

void BluetoothPort::SetInfo(const DeviceConfig& config) {
    PortDevice::SetInfo(config);
    baud_rate_ = EffectiveBaudRate(Config().GetInt("BAUDRATE"), 115200);
    timeout_ticks_ = int64_t{Config().GetInt("TIMEOUT")} * kTicksPerSecond;
    delay_ticks_ = int64_t{Config().GetInt("DELAY")} * kTicksPerSecond;
}

void BluetoothPort::Init() {
    reading_ = true;
    error_shown_ = false;
    keep_open_ = false;
    line_.Close(false);
    int64_t now = GetTicks();
    changed_at_ = window_start_ = next_attempt_ = now;
    status = kDeviceReady;
}

void BluetoothPort::EnterLinkState(bool open) {
    if (!open) {
        WatchInput(-1);
        line_.Close(false);
    }
    changed_at_ = window_start_ = next_attempt_ = GetTicks();
    StartReading();
}

void BluetoothPort::StartReading() {
    // A lost link makes the line readable with an error, so watching it also notices the loss.
    WatchInput(reading_ && line_.IsOpen() ? line_.Descriptor() : -1);
}

bool BluetoothPort::TryOpen() {
    String path = SerialDevicePath(Config().GetString("PORT"), "/dev/rfcomm%d");
    if (!line_.Open(path)) {
        if (!error_shown_) {
            error_shown_ = true;
            QueueError(ErrorType::Hardware, String::Format(Translate("No device %s"), path.CStr()).CStr());
        }
        return false;
    }
    error_shown_ = false;
    termios settings = line_.RawSettings(baud_rate_);
    settings.c_cflag |= CS8;
    settings.c_iflag = IGNPAR;
    line_.Apply(settings);
    return true;
}

void BluetoothPort::LoseLink() {
    Log(LogCategory::Device, 2, "bluetooth link lost on %s", line_.Path().CStr());
    EnterLinkState(false);
}

void BluetoothPort::OnReadable() {
    std::array<uint8_t, kReadChunk> chunk;
    for (bool first = true;; first = false) {
        std::optional<int> n = line_.Read(chunk);
        if (n && *n > 0) {
            DeliverToChild(std::span<const uint8_t>(chunk.data(), static_cast<size_t>(*n)));
            continue;
        }
        if (!n || first) LoseLink();
        return;
    }
}

void BluetoothPort::Poll() {
    DeviceLinkEnd* child = ChildEnd();
    if (!child) return;
    if (child->QueueEmpty()) ReportToChild(kDeviceReady);
    int64_t window = timeout_ticks_;
    int64_t retry = window >= 368 ? window / 4 : kTicksPerSecond;

    if (!line_.IsOpen()) {
        if (NothingWaiting() && !keep_open_) return;
        int64_t now = GetTicks();
        if (window_start_ >= next_attempt_) window_start_ = now;
        if (now >= window_start_ + window) {
            constexpr uint32_t kTimeout = kDeviceError | static_cast<uint32_t>(PortError::Timeout);
            if ((child->PeerStatus() & kTimeout) != kTimeout) ReportToChild(kTimeout);
            window_start_ = next_attempt_ = now;
            return;
        }
        if (now >= next_attempt_) {
            next_attempt_ = now + retry;
            if (TryOpen()) {
                ReportToChild(kDeviceReady);
                EnterLinkState(true);
            }
        }
        return;
    }

    if (ChildInError()) ReportToChild(kDeviceReady);
    FillSendBuffer();
    if (Unsent() == 0) return;
    if (GetTicks() < changed_at_ + delay_ticks_) return;
    PortWrite write = WriteBytes(SendBuffer());
    if (write.outcome == PortWrite::Outcome::Written)
        ConsumeSent(write.count);
    else if (write.outcome == PortWrite::Outcome::Failed)
        LoseLink();
}

PortWrite BluetoothPort::WriteBytes(std::span<const uint8_t> bytes) { return line_.Write(bytes); }

int BluetoothPort::Control(std::span<const uint8_t> message) {
    if (!line_.IsOpen()) return 0;
    return PortDevice::Control(message);
}

int BluetoothPort::PortControl(uint8_t code, uint8_t) {
    switch (static_cast<PortCode>(code)) {
        case PortCode::StopReading:
            reading_ = false;
            StartReading();
            break;
        case PortCode::ResumeReading:
            reading_ = true;
            StartReading();
            break;
        case PortCode::KeepOpen:
            keep_open_ = true;
            break;
        case PortCode::OpenOnDemand:
            keep_open_ = false;
            break;
        default:
            break;
    }
    return 0;
}

bool BluetoothPort::Close(bool force) {
    if (!line_.IsOpen()) return true;
    return PortDevice::Close(force);
}

void BluetoothPort::ReleaseDevice() {
    if (!line_.IsOpen()) return;
    line_.Close(false);
    Log(LogCategory::Flow, 1, "dev: closed device");
}

/*
 * Drives a device port over a serial line whose rate, framing and flow control come from a
 * settings form. Init opens the line and applies the settings; from then on input and output take
 * separate paths. Input is event-driven: StartReading has the descriptor watched and OnReadable
 * hands what arrives to the child. Output is polled: Poll passes queued bytes on through SendStep
 * and reports readiness to the child. Both paths depend on reading_ and the open state of line_,
 * so a change to either has to be followed by StartReading.
 */
#include "drivers/ports/serial_port.h"

#include <sys/ioctl.h>

#include <array>

#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"

namespace {

constexpr SettingChoice kBaudRates[] = {{"1200", 1200},   {"2400", 2400},    {"4800", 4800},
                                        {"9600", 9600},   {"19200", 19200},  {"38400", 38400},
                                        {"57600", 57600}, {"115200", 115200}};
constexpr SettingChoice kParities[] = {{"No Parity", 0}, {"Odd Parity", 1}, {"Even Parity", 2}};
// The values are SerialHandshake bits: 3 is 1 | 2, so "Both" turns on the two hardware handshakes
// together.
constexpr SettingChoice kFlowControls[] = {
    {"None\aflow control", 0}, {"DTR/DSR", 1}, {"CTS/RTS", 2}, {"Both", 3}, {"XON/XOFF", 4}};
constexpr SettingChoice kDataBits[] = {{"7", 7}, {"8", 8}};
constexpr SettingChoice kStopBits[] = {{"1", 1}, {"2", 2}};

constexpr SettingRow kSerialRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"PORT", "Address\anetwork", SettingKind::Text, 60, "1"},
    {"TIMEOUT", "Timeout", SettingKind::Number, 2, "10"},
    {"BAUDRATE", "Baud Rate", SettingKind::Choice, 0, "9600", kBaudRates},
    {"PARITY", "Parity", SettingKind::Choice, 0, "0", kParities},
    {"HANDSHAKE", "Flow Control", SettingKind::Choice, 0, "0", kFlowControls},
    {"DATABITS", "Data Bits", SettingKind::Choice, 0, "8", kDataBits},
    {"STOPBITS", "Stop Bits", SettingKind::Choice, 0, "1", kStopBits},
};
constexpr SettingsForm kSerialForm("Serial Port", kSerialRows);

// No offered rate is 0, so a zero BAUDRATE marks settings that were never filled in; a
// configuration with a rate is left as it is.
void SerialDefaults(DeviceConfig& config) {
    if (config.GetInt("BAUDRATE") == 0) kSerialForm.WriteDefaults(config);
}

void ConfigureSerial(DeviceConfig& config) { (void)kSerialForm.Run(config); }

// Any value but 5, 6 or 7 gives 8 bits, so a missing DATABITS still yields a usable frame.
tcflag_t CharacterSize(int data_bits) {
    switch (data_bits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

}  // namespace

const DeviceType kSerialPortType = {
    .type_id = 0x06020004,
    .name = "Serial Port",
    .create = [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<SerialPort>(); },
    .configure = ConfigureSerial,
    .set_defaults = SerialDefaults,
    .ports = 1,
    .inputs = 0,
    .icon = 77,
    .code_limit = 999,
};

// The refreshed values steer pacing, time-out and handshake checks; the termios settings of an
// open line change only in Init.
void SerialPort::SetInfo(const DeviceConfig& config) {
    PortDevice::SetInfo(config);
    ReadSettings();
}

void SerialPort::ReadSettings() {
    baud_rate_ = EffectiveBaudRate(Config().GetInt("BAUDRATE"), 9600);
    handshake_ = Config().GetInt("HANDSHAKE");
    // Seconds become milliseconds, so the default 10 gives 10000.
    SetSendTimeout(int64_t{Config().GetInt("TIMEOUT")} * 1000, PortError::Timeout);
    // Paced by the rate the line really runs at, not the raw setting (which may be 0 or missing).
    SetPacing(11, baud_rate_);
}

void SerialPort::Init() {
    ReadSettings();
    String path = SerialDevicePath(Config().GetString("PORT"), "/dev/ttyS%d");
    if (!line_.Open(path)) {
        QueueError(kNoSerialDevice, String::Format("No device %s", path.CStr()).CStr());
        MarkUnavailable();
        return;
    }
    status = kDeviceReady;
    termios settings = line_.RawSettings(baud_rate_);
    settings.c_cflag |= CharacterSize(Config().GetInt("DATABITS"));
    if (Config().GetInt("STOPBITS") > 1) settings.c_cflag |= CSTOPB;
    // DTR/DSR gets no termios flag here, so MaySend alone enforces it, while CTS/RTS is also left
    // to the terminal driver.
    if (handshake_ & kHandshakeRtsCts) settings.c_cflag |= CRTSCTS;
    int parity = Config().GetInt("PARITY");
    // PARENB turns parity on and PARODD makes it odd, so even parity needs PARENB alone.
    if (parity == 1) settings.c_cflag |= PARENB | PARODD;
    if (parity == 2) settings.c_cflag |= PARENB;
    if (handshake_ & kHandshakeXonXoff) settings.c_iflag |= IXON | IXOFF;
    line_.Apply(settings);
    // Cancels an earlier StopReading, which would otherwise outlast the restart.
    reading_ = true;
    StartReading();
}

void SerialPort::StartReading() {
    // The line is watched rather than read on every poll, so an idle port costs no system call.
    WatchInput(reading_ && line_.IsOpen() && ChildEnd() ? line_.Descriptor() : -1);
}

// Reads until the line is drained. With 5 bytes waiting, the first read delivers them and the
// second returns 0 with first already false, so the watch stays.
void SerialPort::OnReadable() {
    std::array<uint8_t, kReadChunk> chunk;
    for (bool first = true;; first = false) {
        std::optional<int> n = line_.Read(chunk);
        if (n && *n > 0) {
            DeliverToChild(std::span<const uint8_t>(chunk.data(), static_cast<size_t>(*n)));
            continue;
        }
        // Readable yet nothing to read: the line hung up. Stop watching until a write succeeds,
        // or the scheduler would be woken for ever.
        if (!n || first) WatchInput(-1);
        return;
    }
}

// With handshake 3 and only CTS on, the missing DSR blocks sending. XON/XOFF (4) matches neither
// hardware bit, so it returns true without querying the line.
bool SerialPort::MaySend() {
    if ((handshake_ & (kHandshakeDtrDsr | kHandshakeRtsCts)) == 0) return true;
    int lines = line_.InputLines();
    if ((handshake_ & kHandshakeDtrDsr) && !(lines & kModemDsr)) return false;
    if ((handshake_ & kHandshakeRtsCts) && !(lines & kModemCts)) return false;
    return true;
}

void SerialPort::Poll() {
    DeviceLinkEnd* child = ChildEnd();
    if (!line_.IsOpen() || IsUnavailable() || !child) return;
    // After an error nothing is sent until the handshake allows it; this poll only reports ready,
    // and sending resumes on a later one.
    if (ChildInError()) {
        if (MaySend()) ReportToChild(kDeviceReady);
        return;
    }
    // An empty queue makes the child ready even while its last bytes are still in the send buffer;
    // those go on to SendStep.
    if (child->QueueEmpty()) {
        ReportToChild(kDeviceReady);
        if (Unsent() == 0) return;
    }
    // Restores the watch that OnReadable dropped after a hang-up, unless reading was stopped by
    // control code.
    if (SendStep()) StartReading();
}

bool SerialPort::NeedsPolling() const {
    // The line's input is watched; polls only send, pace, time a blocked line out and tell the
    // child that the line is ready again (a held handshake line is seen only by polling).
    if (!line_.IsOpen() || IsUnavailable() || !ChildEnd()) return false;
    return !NothingWaiting() || !ChildReady();
}

PortWrite SerialPort::WriteBytes(std::span<const uint8_t> bytes) { return line_.Write(bytes); }

int SerialPort::PortControl(uint8_t code, uint8_t argument) {
    if (!line_.IsOpen()) return 0;
    switch (static_cast<PortCode>(code)) {
        case PortCode::Dtr:
            line_.SetOutputLine(TIOCM_DTR, argument != 0);
            return 0;
        case PortCode::Rts:
            line_.SetOutputLine(TIOCM_RTS, argument != 0);
            return 0;
        case PortCode::Break:
            line_.SetBreak(argument != 0);
            return 0;
        case PortCode::ModemLines:
            return line_.InputLines();
        case PortCode::StopReading:
            // The flag has to be kept, not just the watch dropped, or the next successful send
            // would start reading again.
            reading_ = false;
            StartReading();
            return 0;
        case PortCode::ResumeReading:
            reading_ = true;
            StartReading();
            return 0;
        default:
            return 0;
    }
}

void SerialPort::ReleaseDevice() {
    if (!line_.IsOpen()) return;
    // Waiting for the output to leave is bounded only without hardware flow control, which could
    // hold the line (and the program) for ever.
    bool wait = (handshake_ & (kHandshakeDtrDsr | kHandshakeRtsCts)) == 0;
    // The line gets back the settings it had before Init.
    line_.Close(true, wait);
    Log(LogCategory::Flow, 1, "dev: closed device");
}

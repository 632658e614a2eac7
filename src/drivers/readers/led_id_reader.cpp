#include "drivers/readers/led_id_reader.h"

#include <memory>

#include "devices/links/device_connection.h"
#include "devices/ports/port_device.h"
#include "foundation/log/log.h"
#include "foundation/time/clocks.h"
#include "ui/input/card_data.h"

namespace {

// More than 5 s of ticks and 250 polls of silence make a reader of unknown variant a serial one.
constexpr int64_t kDetectTicks = 455;
constexpr int kDetectPolls = 250;
constexpr int kStartPulseMs = 100;
constexpr uint8_t kSerialRefusal = 0xFD;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const DeviceType kLedIdReaderType{
    0x02030001, "Led ID", [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<LedIdReader>(); },
    nullptr,    nullptr,  0,
    1,          '}',      99};

void LedIdReader::SetLines(bool on) {
    DeviceLinkEnd* port = Input(0);
    if (!port) return;
    const uint8_t value = on ? 1 : 0;
    const uint8_t dtr[] = {static_cast<uint8_t>(PortCode::Dtr), value};
    const uint8_t rts[] = {static_cast<uint8_t>(PortCode::Rts), value};
    (void)port->ControlPeer(dtr);
    (void)port->ControlPeer(rts);
}

void LedIdReader::Init() {
    variant_ = Variant::Unknown;
    if (!Input(0)) {
        status = kDeviceUnavailable;
        return;
    }
    // A pulse on the lines wakes the reader; it ends in Poll, so that nothing waits here.
    SetLines(true);
    lines_off_at_ms_ = MonotonicMillis() + kStartPulseMs;
    status = kDeviceReady;
    frame_.clear();
    start_tick_ = GetTicks();
    polls_ = 0;
}

bool LedIdReader::Close(bool) {
    SetLines(false);
    return true;
}

int LedIdReader::Control(std::span<const uint8_t> message) {
    DeviceLinkEnd* port = Input(0);
    if (!port || message.empty()) return 0;
    uint8_t code = 0;
    if (message[0] == 200) code = static_cast<uint8_t>(PortCode::StopReading);
    if (message[0] == 201) code = static_cast<uint8_t>(PortCode::ResumeReading);
    if (code != 0) (void)port->ControlPeer(std::span<const uint8_t>(&code, 1));
    return 0;
}

void LedIdReader::EndFrame() {
    // Key numbers are logged by length only.
    Log(LogCategory::Debug, 4, "LED frame of %d bytes", static_cast<int>(frame_.size()));
    if (frame_.size() == 8) {
        const char* d = frame_.data() + 1;
        bool digits = IsDigit(d[0]) && IsDigit(d[1]) && IsDigit(d[2]) && IsDigit(d[3]) && IsDigit(d[4]);
        int weighted = 3 * (d[0] - '0') + (d[1] - '0') + 3 * (d[2] - '0') + (d[3] - '0') + 3 * (d[4] - '0');
        char check = frame_[6];
        char parity = static_cast<char>(d[0] ^ d[1] ^ d[2] ^ d[3] ^ d[4]);
        if (digits && (check == '0' + weighted % 10 || check == parity)) {
            int number = 0;
            for (int i = 0; i < 5; ++i) number = number * 10 + (d[i] - '0');
            InjectCardData(std::to_string(number), kCardTag, -1);
        }
    }
    frame_.clear();
}

void LedIdReader::Poll() {
    DeviceLinkEnd* port = Input(0);
    if (status == kDeviceUnavailable || !port) return;
    ++polls_;
    if (lines_off_at_ms_ >= 0 && MonotonicMillis() >= lines_off_at_ms_) {
        lines_off_at_ms_ = -1;
        SetLines(false);
    }
    int byte = port->ReadByte();
    if (byte < 0) {
        if (variant_ == Variant::Unknown && GetTicks() - start_tick_ > kDetectTicks &&
            polls_ > kDetectPolls) {
            variant_ = Variant::Serial;
            SetLines(true);
            Log(LogCategory::Debug, 4, "TLed detected as Serial version");
        }
        return;
    }
    for (; byte >= 0; byte = port->ReadByte()) {
        const char c = static_cast<char>(byte);
        if (frame_.empty() && c != '#') {
            if (variant_ == Variant::Serial) {
                const uint8_t refusal = kSerialRefusal;
                port->Write(std::span<const uint8_t>(&refusal, 1));
                port->Pause(20);
                return;
            }
            if (c != 'U') return;
        }
        if (frame_.size() >= kFrameCapacity) frame_.clear();
        frame_ += c;
        if (frame_ == "USB") {
            variant_ = Variant::Usb;
            Log(LogCategory::Debug, 4, "TLed detected as USB version");
            SetLines(false);
            frame_.clear();
            return;
        }
        if (c == '?') EndFrame();
    }
}

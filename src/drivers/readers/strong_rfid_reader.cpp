/*
 * Asks an RFID board for a card at regular intervals and passes the identifier it answers with to
 * the user interface as a magnetic card. Poll cuts the incoming bytes into frames and gives each
 * new one to Handle, which acknowledges it and picks out the identifier. Requests and
 * acknowledgements go out through Send in the frame made by BuildCommand. Init must find a port
 * first, or Poll stays idle.
 */
#include "drivers/readers/strong_rfid_reader.h"

#include <cstdio>
#include <memory>

#include "devices/links/device_connection.h"
#include "devices/ports/port_device.h"
#include "devices/settings/settings_form.h"
#include "foundation/time/clocks.h"
#include "ui/input/card_data.h"

namespace {

constexpr char kFrameStart = 0x01;
constexpr char kFrameEnd = 0x0D;
// More than 22 ticks (about a quarter second) between requests for a card.
constexpr int64_t kRequestTicks = 22;
constexpr std::string_view kRequestCard = "V9";
constexpr std::string_view kAcknowledge = "]1";

constexpr SettingRow kStrongRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"BOARDID", "Port", SettingKind::Number, 5, "0"},
};
constexpr SettingsForm kStrongForm("Strong RFID", kStrongRows);

}  // namespace

const DeviceType kStrongRfidReaderType{
    0x02040001,
    "Strong RFID",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<StrongRfidReader>(); },
    nullptr,
    nullptr,
    0,
    1,
    'H',
    99,
    &kStrongForm};

std::string StrongRfidReader::BuildCommand(int board, std::string_view data) {
    char number[8];
    // Brings any number into 0 to 999, so it fills exactly three digits: 1005 becomes 005 and -1
    // becomes 999.
    std::snprintf(number, sizeof number, "%03d", ((board % 1000) + 1000) % 1000);
    std::string body = std::string(number) + std::string(data);
    unsigned sum = 0;
    // The cast keeps bytes above 127 from being added as negative numbers where char is signed.
    for (char c : body) sum += static_cast<uint8_t>(c);
    std::string frame(1, kFrameStart);
    frame += body;
    // The sum goes out as four characters, highest four bits first, each added to 0x30. For board
    // 0 and "V9" the sum is 287, or 0x011F, sent as "011?": 15 becomes '?', not 'F'.
    for (int shift = 12; shift >= 0; shift -= 4) frame += static_cast<char>(0x30 + ((sum >> shift) & 0x0F));
    frame += kFrameEnd;
    return frame;
}

void StrongRfidReader::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    board_ = config.GetInt("BOARDID");
}

void StrongRfidReader::Init() {
    if (!Input(0)) {
        status = kDeviceUnavailable;
        return;
    }
    receive_.clear();
    collecting_ = false;
    // Forgetting the last frame lets a card still on the reader be delivered again after a
    // restart.
    last_frame_.clear();
    last_request_tick_ = GetTicks();
    status = kDeviceReady;
}

int StrongRfidReader::Control(std::span<const uint8_t> message) {
    DeviceLinkEnd* port = Input(0);
    if (!port || message.empty()) return 0;
    uint8_t code = 0;
    // 200 and 201 pause and resume the port; other messages are ignored.
    if (message[0] == 200) code = static_cast<uint8_t>(PortCode::StopReading);
    if (message[0] == 201) code = static_cast<uint8_t>(PortCode::ResumeReading);
    if (code != 0) (void)port->ControlPeer(std::span<const uint8_t>(&code, 1));
    return 0;
}

void StrongRfidReader::Send(std::string_view data) {
    std::string frame = BuildCommand(board_, data);
    Input(0)->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()));
}

// A board answers 'V' '2' at bytes 4 and 5; byte 7 says where its identifier lies.
void StrongRfidReader::Handle(const std::string& frame) {
    // Positions count the start byte, which Poll keeps as byte 0.
    if (frame.size() < 6 || frame[4] != 'V' || frame[5] != '2') return;
    Send(kAcknowledge);
    // The acknowledgement goes out even for a short answer, but an identifier needs 17 bytes: both
    // forms below, 9 + 8 and 7 + 10, end there.
    if (frame.size() < 17) return;
    if (frame[7] == 'a')
        InjectCardData(std::string_view(frame).substr(9, 8), kCardMagnetic, -1);
    else if (frame[7] >= '0' && frame[7] <= '9')
        InjectCardData(std::string_view(frame).substr(7, 10), kCardMagnetic, -1);
}

void StrongRfidReader::Poll() {
    DeviceLinkEnd* port = Input(0);
    if (status == kDeviceUnavailable || !port) return;
    for (int byte = port->ReadByte(); byte >= 0; byte = port->ReadByte()) {
        const char c = static_cast<char>(byte);
        if (!collecting_) {
            // Bytes between frames are skipped.
            if (c != kFrameStart) continue;
            collecting_ = true;
            receive_.clear();
        }
        if (c == kFrameEnd) {
            collecting_ = false;
            // The board repeats its answer until it has a new one; each is handled once.
            if (receive_ != last_frame_) {
                // Any different frame, even one Handle ignores, takes this place, so the same card
                // counts as new after it.
                last_frame_ = receive_;
                Handle(last_frame_);
            }
            continue;
        }
        if (receive_.size() >= kFrameCapacity) {
            // An overlong frame is dropped, and collecting resumes at the next start byte.
            collecting_ = false;
            continue;
        }
        receive_ += c;
    }
    int64_t now = GetTicks();
    // Requests follow the clock alone, whether or not the last one was answered.
    if (now - last_request_tick_ > kRequestTicks) {
        Send(kRequestCard);
        last_request_tick_ = now;
    }
}

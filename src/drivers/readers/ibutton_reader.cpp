#include "drivers/readers/ibutton_reader.h"

#include <memory>

#include "devices/links/device_connection.h"
#include "foundation/codecs/compression.h"
#include "ui/input/card_data.h"

namespace {

constexpr int kIButtonCard = 32;
constexpr char kStart = '|';
constexpr char kEnd = '\'';

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

const DeviceType kIButtonReaderType{
    0x02030002,
    "MS POS iButton",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<IButtonReader>(); },
    nullptr,
    nullptr,
    0,
    1,
    'H',
    99};

int32_t IButtonReader::CardNumber(std::string_view key_text) {
    uint32_t crc = Crc32(key_text.substr(0, kKeyDigits));
    return static_cast<int32_t>((crc ^ (crc >> 30)) & 0x3FFFFFFF);
}

void IButtonReader::Init() {
    enabled_ = true;
    state_ = State::Idle;
    key_.clear();
}

// The screen going inactive (200) stops the reading and its coming back (201) resumes it.
int IButtonReader::Control(std::span<const uint8_t> message) {
    if (message.empty()) return 0;
    if (message[0] == 200) enabled_ = false;
    if (message[0] == 201) enabled_ = true;
    return 0;
}

void IButtonReader::Poll() {
    DeviceLinkEnd* port = Input(0);
    if (!enabled_ || !port) return;
    int byte = port->ReadByte();
    if (byte < 0) return;
    const char c = static_cast<char>(byte);
    switch (state_) {
        case State::Idle:
            if (c == kStart) state_ = State::Started;
            break;
        case State::Started:
            if (IsHexDigit(c)) {
                key_.assign(1, c);
                state_ = State::Digits;
            } else if (c != kStart) {
                state_ = State::Idle;
            }
            break;
        case State::Digits:
            if (IsHexDigit(c)) {
                if (key_.size() < kKeyDigits) key_ += c;
            } else if (c == kEnd) {
                InjectCardData(std::to_string(CardNumber(key_)), kIButtonCard, -1);
                key_.clear();
                state_ = State::Present;
            } else {
                state_ = State::Idle;
            }
            break;
        case State::Present:
            if (c == kEnd) {
                state_ = State::Idle;
                ClearCardData();
                SignalCardEvent();
            } else if (c != kStart) {
                state_ = State::Idle;
            }
            break;
    }
}

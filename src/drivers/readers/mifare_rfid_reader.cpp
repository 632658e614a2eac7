/*
 * Drives the module through four steps: wake it, tell it how the last card stands, ask for a card,
 * take the answer. Poll gathers bytes through Receive into answer_ and hands that to Step, which
 * sends the next command and moves on through SetStep. CardState carries over from one cycle to
 * the next and picks both the command of step 1 and the outcome of step 3. A step that gets no
 * fitting answer in time falls back to step 0.
 */
#include "drivers/readers/mifare_rfid_reader.h"

#include <cstring>
#include <memory>

#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "foundation/time/clocks.h"
#include "ui/input/card_data.h"

namespace {

constexpr uint8_t kReady = 'E';
constexpr uint8_t kCardThere = 'g';

constexpr SettingRow kMifareRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"BUZZER", "Use Buzzer", SettingKind::Check, 1},
};
constexpr SettingsForm kMifareForm("Mifare RFID", kMifareRows);

}  // namespace

// The two null entries stand where the stream readers give ConfigureReader and WriteDefaults; here
// the form alone describes the settings.
const DeviceType kMifareRfidReaderType{
    0x02040002,
    "Mifare RFID",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<MifareRfidReader>(); },
    nullptr,
    nullptr,
    0,
    1,
    'H',
    99,
    &kMifareForm};

void MifareRfidReader::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    buzzer_ = config.GetInt("BUZZER") != 0;
}

void MifareRfidReader::Init() {
    // Without a port the reader stays uninitialised and Poll does nothing. remembered_ and
    // first_confirmation_ are not reset here.
    initialised_ = Input(0) != nullptr;
    if (!initialised_) return;
    card_ = CardState::Waiting;
    SetStep(0, 0);
    receive_.reserve(kAnswerCapacity);
}

void MifareRfidReader::SendCommand(std::initializer_list<uint8_t> bytes, bool with_check) {
    // Room for seven bytes and the check; the longest command sent has three bytes and a check.
    uint8_t frame[8];
    size_t length = 0;
    uint8_t check = 0;
    for (uint8_t b : bytes) {
        frame[length++] = b;
        // The check is the XOR of the bytes: 0x7A, 0x01, 0x05 gives 0x7E.
        check ^= b;
    }
    if (with_check) frame[length++] = check;
    Input(0)->Write(std::span<const uint8_t>(frame, length));
}

// A negative wait is the pause after a card has gone.
void MifareRfidReader::SetStep(int step, int wait) {
    step_ = step;
    step_wait_ = wait >= 0 ? wait : (card_ == CardState::Gone ? 10 : 0);
    receive_state_ = 0;
    receive_.clear();
    // Clearing the answer keeps one meant for the last step from being taken by the next, and lets
    // Poll collect again.
    answer_.reset();
    step_start_tick_ = GetTicks();
}

bool MifareRfidReader::Receive(uint8_t byte) {
    switch (receive_state_) {
        case 0:
            // These two codes are whole answers by themselves, without length or check.
            if (byte == kReady || byte == kCardThere) {
                answer_ = Answer{byte, {}};
                return true;
            }
            receive_.assign(1, byte);
            receive_state_ = 1;
            return false;
        case 1:
            answer_length_ = byte;
            receive_.push_back(byte);
            // A length of 0 has no data bytes, so the check comes next.
            receive_state_ = answer_length_ == 0 ? 3 : 2;
            return false;
        case 2:
            receive_.push_back(byte);
            // The 2 counts the code and length bytes already stored: with length 4 the check is
            // due once six bytes are held.
            if (receive_.size() == size_t(answer_length_) + 2) receive_state_ = 3;
            return false;
        default: {
            receive_state_ = 0;
            uint8_t check = 0;
            for (uint8_t b : receive_) check ^= b;
            if (check != byte) return false;  // a bad answer is dropped
            answer_ = Answer{receive_[0], std::vector<uint8_t>(receive_.begin() + 2, receive_.end())};
            return true;
        }
    }
}

void MifareRfidReader::Poll() {
    DeviceLinkEnd* port = Input(0);
    if (!initialised_ || !port) return;
    int64_t now = GetTicks();
    // During the pause set by SetStep, bytes are left unread and no step runs.
    if (now - step_start_tick_ < step_wait_) return;
    for (int byte = port->ReadByte(); byte >= 0 && !answer_; byte = port->ReadByte())
        (void)Receive(static_cast<uint8_t>(byte));
    Step(answer_);
}

void MifareRfidReader::Step(const std::optional<Answer>& answer) {
    const bool card_seen = answer && answer->code != kReady && answer->code != kCardThere;
    switch (step_) {
        case 0:
            SendCommand({'#'}, false);
            SetStep(1, 0);
            return;
        case 1:
            if (!answer || answer->code != kReady) break;
            if (card_ == CardState::Waiting)
                SendCommand({0xAB, 0x00}, true);
            else if (card_ == CardState::Confirmed)
                SendCommand({0x7A, 0x01, uint8_t(first_confirmation_ && buzzer_ ? 0x05 : 0x01)}, true);
            else
                SendCommand({0x7A, 0x01, 0x02}, true);
            SetStep(2, 0);
            return;
        case 2:
            if (!answer || answer->code != kCardThere) break;
            SendCommand({0x89}, false);
            SetStep(3, 0);
            return;
        case 3:
            switch (card_) {
                case CardState::Waiting:
                    if (!card_seen) break;
                    // The serial number takes four data bytes; an answer with fewer carries none
                    // and leads to Gone.
                    if (answer->data.size() > 3) {
                        // While a serial is remembered, further answers with a serial only confirm
                        // the card and do not deliver it again.
                        if (remembered_.empty()) {
                            int32_t serial;
                            std::memcpy(&serial, answer->data.data(), 4);
                            remembered_ = std::to_string(serial);
                            InjectCardData(remembered_, kCardMagnetic, -1);
                        }
                        card_ = CardState::Confirmed;
                    } else {
                        if (!remembered_.empty()) InjectCardData(remembered_, kCardMagnetic, -1);
                        card_ = CardState::Gone;
                    }
                    SetStep(0, 0);
                    return;
                case CardState::Confirmed:
                    card_ = CardState::Waiting;
                    // Later confirmations of the same card send 0x01 instead of 0x05, even with
                    // BUZZER set.
                    first_confirmation_ = false;
                    SetStep(0, 15);
                    return;
                case CardState::NoAnswer:
                    remembered_.clear();
                    first_confirmation_ = true;
                    // Leaves the step unchanged, so the module's silence runs on until the time
                    // limit below turns NoAnswer back to Waiting.
                    break;
                case CardState::Gone:
                    remembered_.clear();
                    first_confirmation_ = true;
                    card_ = CardState::Waiting;
                    SetStep(0, 45);
                    return;
            }
            break;
        default:
            break;
    }
    if (GetTicks() - step_start_tick_ > kStepTicks) {
        // Silence at step 3 while Waiting makes the next cycle send the same command as for a card
        // that has gone; Confirmed and Gone survive a timeout and are tried again.
        if (card_ == CardState::Waiting && step_ == 3)
            card_ = CardState::NoAnswer;
        else if (card_ == CardState::NoAnswer)
            card_ = CardState::Waiting;
        SetStep(0, 0);
    }
}

#pragma once
// MifareRfidReader: a request-and-answer cycle with an RFID module. Each cycle wakes the module,
// asks whether a card is there (confirming a card seen with a beep when BUZZER is set) and reads
// its serial number; a card held on the reader is delivered once, and again only after the module
// has reported it gone.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

class MifareRfidReader : public Device {
  public:
    static constexpr size_t kAnswerCapacity = 258;
    // More than 22 ticks in one step: the module did not answer.
    static constexpr int64_t kStepTicks = 22;

    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    void Poll() override;
    // Ignores every message.
    int Control(std::span<const uint8_t>) override { return 0; }

  private:
    // Where the card stands: waiting for one, confirmed, no answer, gone.
    enum class CardState : uint8_t { Waiting, Confirmed, NoAnswer, Gone };
    struct Answer {
        uint8_t code = 0;
        std::vector<uint8_t> data;
    };

    void SendCommand(std::initializer_list<uint8_t> bytes, bool with_check);
    void SetStep(int step, int wait);
    // Takes one byte of the module's answer; true once an answer is complete.
    bool Receive(uint8_t byte);
    void Step(const std::optional<Answer>& answer);

    int step_ = 0;
    int receive_state_ = 0;  // 0 code, 1 length, 2 data, 3 check
    CardState card_ = CardState::Waiting;
    int64_t step_start_tick_ = 0;
    int64_t step_wait_ = 0;
    std::vector<uint8_t> receive_;
    uint8_t answer_length_ = 0;
    std::optional<Answer> answer_;
    bool buzzer_ = false;
    bool initialised_ = false;
    std::string remembered_;
    bool first_confirmation_ = true;
};

extern const DeviceType kMifareRfidReaderType;

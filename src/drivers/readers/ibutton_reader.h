#pragma once
// IButtonReader: a key reader that sends '|', the key number in hexadecimal and a quote when a key
// touches it, and a quote again when the key is taken away. The key number becomes a card number
// for the user interface through a CRC-32, so the key itself never leaves the driver.
#include <cstdint>
#include <string>
#include <string_view>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

class IButtonReader : public Device {
  public:
    static constexpr size_t kKeyDigits = 32;

    void Init() override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;

    // The card number a key text gives: the CRC-32 of its hexadecimal characters, folded to 30 bits.
    static int32_t CardNumber(std::string_view key_text);

  private:
    enum class State : uint8_t { Idle, Started, Digits, Present };

    std::string key_;
    bool enabled_ = true;
    State state_ = State::Idle;
};

extern const DeviceType kIButtonReaderType;

#pragma once
// ParallelKeypad: five buttons on the five status input pins of a parallel port (Busy 11, Ack 10,
// Paper 12, Select 13, Error 15), each pulling its pin low. Each newly pressed button becomes the
// key its settings give, as if typed; a held button gives one key. With CONTROL the fifth button
// is a Ctrl modifier for the other four. It reads once per tick step while the screen is active.
#include <array>
#include <cstdint>
#include <span>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

class ParallelKeypad : public Device {
  public:
    static constexpr uint32_t kTypeId = 0x09010002;
    static constexpr int kKeys = 5;

    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    [[nodiscard]] bool Close(bool) override { return true; }
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;

    // The defaults of a new keypad: key n types '0' + n with Alt and the n-th key of the digit row.
    static void WriteDefaults(DeviceConfig& config);

  private:
    std::array<int, kKeys> scan_{};
    std::array<int, kKeys> character_{};
    bool error_is_ctrl_ = false;
    int last_word_ = -1;
    int64_t last_tick_ = 0;
    bool active_ = true;
};

extern const DeviceType kParallelKeypadType;

#pragma once
// SerialKeypad: twelve buttons wired as a 3 x 4 matrix between three output lines of a serial port
// (TX held in break, DTR, RTS) and its four modem input lines (CD, RI, DSR, CTS). Each newly pressed
// button becomes the key its settings give, as if typed; a held button gives one key. It reads no
// data, only the port's lines, once per tick step while the program's screen is active.
#include <array>
#include <cstdint>
#include <span>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

class SerialKeypad : public Device {
  public:
    static constexpr uint32_t kTypeId = 0x09010003;
    static constexpr int kKeys = 12;

    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;

    // The button word of four line readings (CTS 1, DSR 2, RI 4, CD 8): bits 8-11 the TX row, 4-7
    // the DTR row, 0-3 the RTS row; a line active with only TX driven is left out of the others.
    static int ButtonWord(int tx_only, int with_dtr, int with_rts, int none);
    // The defaults of a new keypad: key n types '0' + n with Alt and the n-th key of the digit row.
    static void WriteDefaults(DeviceConfig& config);

  private:
    int ReadLines();
    void Line(uint8_t code, bool on);

    std::array<int, kKeys> scan_{};
    std::array<int, kKeys> character_{};
    int last_word_ = -1;
    int64_t last_tick_ = 0;
    bool active_ = true;
};

extern const DeviceType kSerialKeypadType;

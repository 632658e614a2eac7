#pragma once
// BleepTs650Controller: the peripheral controller of a terminal on one serial line. The line carries
// the customer display, the card tracks and the employee keys; the two drawers hang off I/O port
// 0x208. A drawer sends 1 to open and 2 to ask its state; the controller answers with the state
// byte (0 closed, 1 open) and reports every change of the first drawer. Without the I/O privilege
// the drawers are unavailable while the line goes on working.
#include <array>
#include <cstdint>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

class BleepTs650Controller : public Device {
  public:
    static constexpr uint32_t kTypeId = 0x05010005;
    static constexpr int kDisplayPort = 0;
    static constexpr int kReaderPort = 1;
    static constexpr int kDrawerPorts[] = {2, 3};
    static constexpr uint16_t kDrawerIoPort = 0x208;
    static constexpr int kKeyIdLength = 16;

    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    void Poll() override;
    [[nodiscard]] bool Close(bool force) override;
    // 200 (screen inactive) stops the line's reading and 201 starts it again.
    int Control(std::span<const uint8_t> message) override;

  private:
    enum class Reception : uint8_t { Idle, KeyId, CardTrack };

    void Receive(uint8_t byte);
    void EndTrack(uint8_t end);
    void PollDrawers();

    bool track1_ = true;
    bool track2_ = true;
    std::array<uint8_t, 256> buffer_{};
    int count_ = 0;
    Reception reception_ = Reception::Idle;
    int64_t drawer_tick_ = 0;
    int drawer_state_ = -1;  // -1 before the first reading
    bool drawers_usable_ = false;
};

extern const DeviceType kBleepTs650Type;

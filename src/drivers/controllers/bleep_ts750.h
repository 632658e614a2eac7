#pragma once
// BleepTs750Controller: the built-in drawer of a terminal, on I/O ports 0x42A (sensor) and 0x4B8
// (solenoid). The drawer hears its state about every 50 ms and on asking (2); 1 fires it with a
// pulse of 100 ms. Without the I/O privilege the controller is unavailable and touches no port.
#include <cstdint>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

class BleepTs750Controller : public Device {
  public:
    static constexpr uint32_t kTypeId = 0x05010007;
    static constexpr uint16_t kSensorPort = 0x42A;
    static constexpr uint16_t kSolenoidPort = 0x4B8;
    static constexpr int kPulseMs = 100;

    void Init() override;
    void Poll() override;
    [[nodiscard]] bool Close(bool) override { return true; }

  private:
    void ReportState(DeviceLinkEnd& drawer);

    int64_t report_tick_ = 0;
};

extern const DeviceType kBleepTs750Type;

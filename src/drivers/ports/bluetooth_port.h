#pragma once
// BluetoothPort ("Bluetooth Port"): an RFCOMM line ("/dev/rfcomm%d" or a device path) opened only
// while there is something to send, or always once asked to keep it open. Openings are retried
// through a window of TIMEOUT seconds, at whose end the child reads a time-out; after each opening
// sending waits DELAY seconds; a lost link closes the line and keeps the unsent bytes.
#include <cstdint>

#include "devices/framework/device_registry.h"
#include "devices/ports/port_device.h"
#include "drivers/ports/serial_line.h"

extern const DeviceType kBluetoothPortType;

class BluetoothPort : public PortDevice {
  public:
    BluetoothPort() : PortDevice(kSendBuffer) {}
    ~BluetoothPort() override { line_.Close(false); }

    void Init() override;
    void Poll() override;
    void SetInfo(const DeviceConfig& config) override;
    [[nodiscard]] bool Close(bool force) override;
    int Control(std::span<const uint8_t> message) override;

    bool IsLinkOpen() const { return line_.IsOpen(); }

  protected:
    PortWrite WriteBytes(std::span<const uint8_t> bytes) override;
    void ReleaseDevice() override;
    int PortControl(uint8_t code, uint8_t argument) override;
    void OnReadable() override;

  private:
    static constexpr int kSendBuffer = 8;
    bool TryOpen();
    void LoseLink();
    void EnterLinkState(bool open);
    void StartReading();

    SerialLine line_;
    int baud_rate_ = 115200;
    int64_t timeout_ticks_ = 0;
    int64_t delay_ticks_ = 0;
    bool reading_ = true;
    bool keep_open_ = false;
    bool error_shown_ = false;
    int64_t changed_at_ = 0;    // ticks of the last change of the link state
    int64_t window_start_ = 0;  // start of the current window of opening attempts
    int64_t next_attempt_ = 0;
};

#pragma once
// SerialPort ("Serial Port"): a serial line, numbered ("/dev/ttyS%d") or by device path, with
// hardware or no flow control. Writes go out 8 bytes at a time, paced to the line speed; while the
// line stays blocked (or writes keep failing) for TIMEOUT seconds the child reads a time-out. A
// line that cannot be opened makes the port unavailable until the drivers restart.
#include <cstdint>

#include "devices/framework/device_registry.h"
#include "devices/ports/port_device.h"
#include "drivers/ports/serial_line.h"

extern const DeviceType kSerialPortType;

// HANDSHAKE bits.
enum SerialHandshake : int { kHandshakeDtrDsr = 1, kHandshakeRtsCts = 2, kHandshakeXonXoff = 4 };

class SerialPort : public PortDevice {
  public:
    SerialPort() : PortDevice(kSendBuffer) {}
    ~SerialPort() override { line_.Close(true); }

    void Init() override;
    void Poll() override;
    bool NeedsPolling() const override;
    void SetInfo(const DeviceConfig& config) override;

    bool IsOpen() const { return line_.IsOpen(); }

  protected:
    PortWrite WriteBytes(std::span<const uint8_t> bytes) override;
    void ReleaseDevice() override;
    bool MaySend() override;
    int PortControl(uint8_t code, uint8_t argument) override;
    void OnReadable() override;

  private:
    static constexpr int kSendBuffer = 8;
    void ReadSettings();
    void StartReading();

    SerialLine line_;
    int baud_rate_ = 9600;
    int handshake_ = 0;
    bool reading_ = true;
};

#pragma once
// Ncr7460Controller: the magnetic stripe reader built into an NCR 7460 terminal. Its registers and
// track buffers sit in physical memory at 0xDE000, reached one byte at a time through "/dev/mem".
// A read is always armed; each card's tracks are decoded and sent, ending in CR, to the card reader
// on port 0, and the next read is armed at once. Without access to the memory device the driver is
// unavailable, silently.
#include <cstdint>
#include <optional>

#include <sys/types.h>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

class Ncr7460Controller : public Device {
  public:
    static constexpr uint32_t kTypeId = 0x05010003;
    static constexpr int kCardReaderPort = 0;
    static constexpr off_t kRegisterBase = 0xDE000;
    static constexpr const char* kMemoryDevice = "/dev/mem";

    ~Ncr7460Controller() override;
    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;

  private:
    uint8_t Read(uint8_t offset) const;
    void Write(uint8_t offset, uint8_t value) const;
    void Reset();
    void StartRead();
    void ReadCard();
    void Release();

    bool track1_ = false;
    bool track2_ = false;
    int memory_ = -1;  // descriptor of the memory device; -1 when closed
};

extern const DeviceType kNcr7460ControllerType;

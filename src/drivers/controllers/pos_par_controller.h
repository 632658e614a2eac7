#pragma once
// PosParController: the built-in peripherals of a POS PAR terminal on the PC's I/O ports: a
// four-line customer display (port 0), the cash drawer (port 1), the magnetic stripe reader, whose
// raw track bits it decodes for the card reader on port 2, and the screen's contrast, set at start.
// Without the I/O privilege the driver is unavailable and touches no port.
#include <cstdint>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

class PosParController : public Device {
  public:
    static constexpr uint32_t kTypeId = 0x05010002;
    enum PortIndex : int { kDisplayPort = 0, kDrawerPort = 1, kCardReaderPort = 2 };
    // Reads of the busy bit before the display counts as silent for this run.
    static constexpr int kDisplayBusyReads = 1000;
    static constexpr int kContrastSteps = 100;

    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;

    bool DisplayFailed() const { return display_failed_; }

  private:
    void WriteDisplay(uint8_t byte);
    void ClearDisplay();
    void StepContrast(int steps);
    void ShowRecord();
    void PulseDrawer();
    void ReadCard();

    int drawer_pulse_ms_ = 100;
    bool track1_ = false;
    bool track2_ = false;
    int contrast_ = 52;
    bool display_failed_ = false;
};

extern const DeviceType kPosParControllerType;

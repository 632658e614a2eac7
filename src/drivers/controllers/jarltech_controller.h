#pragma once
// JarltechController: a peripheral controller on one serial line that offers four auxiliary
// serial outputs (printers), a card reader, a customer display and two drawers. Everything the
// children send goes over the line as escape commands; everything the controller sends back is
// card data. At start the driver sends a fixed set of commands and downloads a configuration block
// byte by byte, each byte acknowledged by the controller; a controller silent for 20 s is reported
// and the driver stays unavailable until the drivers restart.
#include <array>
#include <cstdint>
#include <vector>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

class JarltechController : public Device {
  public:
    static constexpr uint32_t kTypeId = 0x05010001;
    static constexpr int kPrinterPorts = 4;
    static constexpr int kReaderPort = 4;
    static constexpr int kDisplayPort = 5;
    static constexpr int kDrawer1Port = 6;
    static constexpr int kDrawer2Port = 7;
    static constexpr size_t kBlockSize = 81;
    // More than 20 s without an acknowledgement ends the download.
    static constexpr int64_t kSilentTicks = 1820;
    // At most this many printer bytes in one frame.
    static constexpr int kMaxFrame = 40;

    void Init() override;
    void Poll() override;
    [[nodiscard]] bool Close(bool force) override;

    // The configuration block of a set of settings: register writes and the end byte.
    static std::vector<uint8_t> ConfigurationBlock(const DeviceConfig& config);
    bool Downloading() const { return next_ >= 0; }

  private:
    void PollDownload(DeviceLinkEnd& line);
    void ShowDisplay(DeviceLinkEnd& display, DeviceLinkEnd& line);
    void PassPrinter(int index, DeviceLinkEnd& printer, DeviceLinkEnd& line);

    std::vector<uint8_t> block_;
    int next_ = -1;  // next block byte to send; -1 while no download runs
    int64_t last_ack_tick_ = 0;
    std::array<int64_t, kPrinterPorts> printer_ticks_{};
};

extern const DeviceType kJarltechControllerType;

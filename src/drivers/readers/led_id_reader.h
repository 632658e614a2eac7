#pragma once
// LedIdReader: an electronic key reader made in a serial and a USB variant. It sends '#' (or 'U'
// on the USB variant), five digits, a check byte and '?'; a frame whose check holds gives the key
// number to the user interface as a tag. The variant is learnt once per start: USB when the reader
// announces itself, serial after 5 s and 250 polls of silence.
#include <cstdint>
#include <string>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

class LedIdReader : public Device {
  public:
    static constexpr size_t kFrameCapacity = 16;
    enum class Variant : uint8_t { Unknown, Serial, Usb };

    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;

    Variant GetVariant() const { return variant_; }

  private:
    void SetLines(bool on);
    void EndFrame();

    std::string frame_;
    int64_t start_tick_ = 0;
    int64_t lines_off_at_ms_ = -1;  // the start-up pulse ends then; -1 when none is running
    int polls_ = 0;
    Variant variant_ = Variant::Unknown;
};

extern const DeviceType kLedIdReaderType;

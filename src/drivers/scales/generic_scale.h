#pragma once
// GenericScale: a scale that sends fixed-layout text frames ("+01.250"), optionally after being
// asked by a request sequence sent every period. Each frame becomes a weight for the weighing of
// the sale. While a scale runs the sales screens offer weighing.
#include <cstdint>
#include <span>
#include <string>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

class GenericScale : public Device {
  public:
    static constexpr uint32_t kTypeId = 0x04010001;
    static constexpr size_t kFrameCapacity = 256;

    ~GenericScale() override;
    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;

    // The request period in ticks for a period in milliseconds: 10 to 910.
    static int64_t PeriodTicks(int milliseconds);
    // The weight a complete frame stands for under a layout ('n' a digit of the weight) and a
    // conversion factor and threshold in ten-thousandths.
    static double FrameWeight(std::string_view frame, std::string_view layout, int factor, int threshold);

  private:
    void Open(bool open);

    std::string frame_;
    int64_t last_send_tick_ = 0;
    int64_t period_ticks_ = 10;
    std::string layout_;
    std::string request_;
    int factor_ = 10;
    int threshold_ = 0;
    bool open_ = false;
};

// Scale drivers running in this program.
int OpenScaleCount();

extern const DeviceType kGenericScaleType;

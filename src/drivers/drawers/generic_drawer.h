#pragma once
// GenericDrawer: a cash drawer on the drawer port of a printer or terminal controller. It opens the
// drawer when sent the one-byte message 1 (repeats within 1.5 s are dropped, so one pulse is never
// cut short or doubled) and, when its TERMINAL setting names a terminal, asks the controller for
// the drawer's state every 2 s and reports each state to that terminal (INVERT reports the
// opposite; with POLL, a controller that did not answer the last query reports "open").
#include <cstdint>
#include <optional>
#include <span>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

class GenericDrawer : public Device {
  public:
    static constexpr uint32_t kTypeId = 0x07010001;
    // At least 1.5 s between accepted opens (ticks doubled, to keep the half tick).
    static constexpr int64_t kOpenIntervalHalfTicks = 273;
    // More than 2 s between state queries.
    static constexpr int64_t kQueryTicks = 182;

    void SetInfo(const DeviceConfig& config) override;
    void Poll() override;
    bool NeedsPolling() const override;
    int64_t MillisToNextStep() const override;
    int Control(std::span<const uint8_t> message) override;

  private:
    int terminal_ = 0;
    bool invert_ = false;
    bool report_silence_ = false;
    std::optional<int64_t> last_open_;
    std::optional<int64_t> last_query_;
    bool answered_ = true;
};

extern const DeviceType kGenericDrawerType;

class SettingsForm;
// The rows of the drawer's dialog ("Notify terminal" offers only "(none)" here; the dialog adds
// the terminals of the site). "Reverse state" and "Poll the state periodically" are enabled only
// while a terminal is chosen.
const SettingsForm& GenericDrawerForm();

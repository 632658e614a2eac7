#pragma once
// The graphical display: the customer display drawn on this terminal's own screen
// (drivers/displays/customer_screen.h). It sits on no port; every graphical display of the terminal feeds the
// one screen.
//
// Settings: HC_ENABLED (invert colours during HC_START..HC_END, seconds of the day, HC_END 86400
// when absent) and AUTOMATIC (open the screen at start-up).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "devices/displays/customer_screen_messages.h"
#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"
#include "foundation/text/string.h"

class GraphicalDisplay : public Device {
  public:
    static constexpr uint32_t kTypeId = customer_screen::kGraphicalDisplayType;

    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    // Type 2: the lines pane; type 3: the content pane; anything else is ignored.
    int Control(std::span<const uint8_t> message) override;

  private:
    bool open_ = false;
};

// A time of day as the dialog shows it ("hh:mm:ss"), and back: "h:m:s" or "h:m" within the day.
String FormatTimeOfDay(int seconds);
std::optional<int> ParseTimeOfDay(std::string_view text);

extern const DeviceType kGraphicalDisplayType;

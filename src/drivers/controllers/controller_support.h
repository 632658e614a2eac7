#pragma once
// What the terminal controllers share: the display record as their Internal Display child passes
// it, the lines of a 20-column character display, the drawer requests of their drawer children, and
// the screen-state codes that controllers on a serial line hand on to their port.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "devices/displays/display_record.h"
#include "devices/ports/port_device.h"
#include "foundation/text/string.h"

class DeviceLinkEnd;

// The record from its kind byte on (the message code is not passed on).
inline constexpr size_t kControllerDisplayBytes = DisplayRecord::kSize - 1;
static_assert(kControllerDisplayBytes == 145);

// Reads one record from the display's end when bytes are queued from it; bytes missing at the end
// of the queue count as 0. Nullopt when nothing is queued.
std::optional<DisplayRecord> ReadControllerDisplayRecord(DeviceLinkEnd& display);
// The record from its 145 bytes (fewer count as 0).
DisplayRecord ControllerDisplayRecord(std::span<const uint8_t> bytes);

// A line of width columns: text from the left, the amount text right-aligned at the end (at most
// width - 1 characters) with one space just before it, in the "ascii" code page.
String ControllerDisplayLine(std::string_view text, std::string_view amount, int width = 20);

// Reads one byte queued from a drawer; true when it asked to open. State queries and other bytes
// are dropped (these controllers cannot read the drawer's state).
bool DrawerAsksToOpen(DeviceLinkEnd& drawer);

// The port code a screen-state message stands for on a controller's serial line: screen inactive
// stops reading, screen active resumes it. Nullopt for other or empty messages.
std::optional<PortCode> PortCodeForScreenState(std::span<const uint8_t> message);

// The texts of one swipe: both tracks decoded forward, then both reversed in place and decoded
// again (a card swiped the other way), in that order; buffers left empty are tracks not read. At
// most one text per track decodes in practice.
std::vector<String> DecodeSwipe(std::vector<uint8_t>& track1, std::vector<uint8_t>& track2);
// Sends text and the controller's line end to the card reader on a port.
void SendCardText(DeviceLinkEnd& reader, const String& text, char line_end);

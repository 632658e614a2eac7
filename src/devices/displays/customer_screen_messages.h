#pragma once
// What the selling terminal sends to the graphical customer screen: the sale's lines with its total
// and change, the extra lines below them, and a content document (a text, or a header, a picture
// and a footer) for the second pane. Messages go to the display named by this terminal's "DSPDEF"
// on whichever terminal runs it; the documents are kept for the process, so that each message
// carries the whole state.
//
// Messages (first byte the type): {2, hold, BML lines} and {2, 255, auto-hide} for the lines pane;
// {3, BML content} for the content pane.
#include <cstdint>
#include <string>

#include "foundation/trees/xml_node.h"

namespace customer_screen {
// The type of the displays that take these messages; other displays are not sent them.
inline constexpr uint32_t kGraphicalDisplayType = 0x01020006;
inline constexpr uint8_t kLinesMessage = 2;
inline constexpr uint8_t kContentMessage = 3;
inline constexpr uint8_t kAutoHideMarker = 255;
// The longest left text of a line.
inline constexpr int kMaxLeftText = 63;
}  // namespace customer_screen

// The extra lines ("line" children with "left" and "right") shown under the sale, and the content
// document ("extra_image" or "extra_text" with "header", "body", "footer").
XmlNode& CustomerScreenExtraLines();
XmlNode& CustomerScreenContent();

// The lines document of the sale: an item per line of the display list (components without an
// amount; products of type 2 and unknown products left out), then an empty line, "TOTAL" and
// "CHANGE" where those are not zero, then the extra lines.
XmlNode BuildCustomerScreenLines();
// The message bytes of the sale's lines and of the content.
std::string CustomerScreenLinesMessage();
std::string CustomerScreenContentMessage();

// Send them to the display of "DSPDEF" (nothing when it is below 1 or not a graphical display).
void SendCustomerScreenLines();
void SendCustomerScreenContent();
// The lines pane hides itself 30 seconds after the last sale message while this is on.
void SetCustomerScreenAutoHide(bool on);

// Content for display number display from an outside program: null empties the extra lines and the
// content and sends both; a "text" document goes to the two lines of a character display; a
// "graphical" document may clean up first ("cleanup"), then replaces the content ("extra_image" or
// "extra_text") and/or the extra lines ("content").
void ShowCustomerDisplayContent(int display, const XmlNode* document);

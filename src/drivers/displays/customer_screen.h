#pragma once
// The graphical customer screen: a full-screen window on this terminal's own screen in which the
// video playlist plays, with two panes sliding in over it: the lines pane (the sale's lines, total,
// change and extra lines, on the right) and the content pane (a text, or a header, a picture and a
// footer, on the left). The graphical display driver feeds it the messages of
// devices/displays/customer_screen_messages.h; the same window is the video screen saver.
//
// One screen for the process. It opens when a message arrives (queued for the next idle moment) and
// closes at the first input, when no graphical display is left, or on a toolbar request. What
// arrives while it is closed is kept for its next opening.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/crypto/hash.h"
#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"

namespace customer_screen {
// Larger documents are not read: the pane keeps what it showed.
inline constexpr size_t kMaxDocumentBytes = 1'000'000;
// The lines pane hides this long after the last sale message while auto-hide is on (30 s).
inline constexpr int64_t kAutoHideTicks = 2730;
// The playlist is read again this often (60 s).
inline constexpr int64_t kPlaylistCheckTicks = 5460;
inline constexpr int kSlideMs = 40;
inline constexpr int kRoundMs = 100;
// The darkened tab at the pane's inner edge, in cell widths; it stays visible when the pane is out.
inline constexpr int kTabCells = 6;
inline constexpr int kFontSlot = 4;
inline constexpr int kMargin = 8;
inline constexpr int kDarkening = -96;
inline constexpr const char* kPlaylistFile = "playlist.xml";
}  // namespace customer_screen

struct PlaylistEntry {
    int play_value = 0;  // seconds when positive, minus the plays when negative
    String path;
    friend bool operator==(const PlaylistEntry&, const PlaylistEntry&) = default;
};

// The entries of a playlist document: each child with a "pathname" and a "duration" of at least 1
// second or a "repeat" of at least 1 play (the duration wins).
std::vector<PlaylistEntry> ReadPlaylist(const XmlNode& document);
// Takes the playlist read from kPlaylistFile (null when there is none, which is an empty list).
// False when it is the one already taken (the same bytes), so that the video plays on.
bool TakePlaylist(const XmlNode* document);
// A video's path: a name starting with '/' as it is, else under the setting "VideoPathname"
// ("files/video" by default).
String VideoFilePath(std::string_view name);

// Whether colours are inverted at now (seconds of the day) for the period start..end; a period
// with end before start runs across midnight, an empty one never inverts.
bool ColoursInverted(bool enabled, int start, int end, int now);

// The lines pane in cells for a grid of columns x rows cells on a width x height pixel screen.
struct PaneCells {
    int left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const PaneCells&, const PaneCells&) = default;
};
PaneCells LayoutCustomerScreen(int columns, int rows, int width, int height);

// Breaks text into lines no wider than width as measure gives it: newlines (a CR before one
// dropped) break, an empty line stays, words join with one space, and a word wider than the width
// stands alone.
using TextMeasure = int (*)(std::string_view text);
std::vector<String> WrapText(int width, std::string_view text, TextMeasure measure);

// What the screen has received, as the panes show it.
struct CustomerScreenState {
    XmlNode lines;
    XmlNode content;
    bool hold = false;
    bool auto_hide = false;
    bool received = false;
    // Pixels each pane is pushed out of sight.
    int lines_offset = 0;
    int content_offset = 0;
    int open_displays = 0;
    bool invert_enabled = false;
    int invert_start = 0;
    int invert_end = 86400;
    int background = 0;
    int text = 255;
    std::vector<PlaylistEntry> playlist;
    std::optional<DigestBytes<16>> playlist_digest;
    int64_t next_check_tick = 0;
    int playlist_position = -1;
};
CustomerScreenState& CustomerScreen();

// The display side of the messages: {255, flag} sets auto-hide; otherwise {hold, BML lines}. Both
// are ignored while the program's graphics are down.
void ReceiveCustomerScreenLines(std::span<const uint8_t> data);
void ReceiveCustomerScreenContent(std::span<const uint8_t> data);
// The colours a graphical display asks for.
void SetInvertColours(bool enabled, int start, int end);
// Sets the background and text colours for the time of day `now` (seconds since midnight).
void UpdateScreenColours(int now);

// Whether the lines pane (or the content pane) should be out of sight at tick now.
bool LinesPaneHidden(const CustomerScreenState& state, int64_t now, int64_t last_message_tick);
// The same at the current tick, against the last message sent to a customer display.
bool LinesPaneHiddenNow();
bool ContentPaneHidden(const CustomerScreenState& state);
// One slide step from offset towards hidden (out_limit) or shown (0).
int SlideOffset(int offset, bool hidden, int out_limit, int step_out, int step_in);

// Runs the window until input, a toolbar request or (when a display opened it) the last graphical
// display closes. Nothing when it is already open or the graphics are down.
void RunCustomerScreen(bool for_display);
// After a message: repaints the pane (dropping the laid-out content when it is new) and queues the
// opening of the screen for the next idle moment (once).
void CustomerScreenChanged(bool lines, bool new_content);
// The screen saver of the program with "VDSCRS".
void StartVideoScreenSaver();

/*
 * Keeps what the customer screen shows and decides when and where it shows it, apart from any
 * window. The two Receive functions turn messages into documents in the one shared
 * CustomerScreenState, stamp the time and call CustomerScreenChanged, which repaints and queues
 * the opening. The window code reads the same state back through LinesPaneHiddenNow, SlideOffset
 * and the colours. Layout, wrapping, playlist reading and colour inversion are plain functions of
 * their arguments, so they can be tested without a screen.
 */
#include "drivers/displays/customer_screen.h"

#include <algorithm>

#include "devices/displays/customer_display.h"
#include "devices/displays/customer_screen_messages.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/clocks.h"
#include "ui/window/compositor.h"

using namespace customer_screen;

namespace {

// Reads a document sent by the other side: nothing for no data, nullopt when it is too large or
// does not parse.
std::optional<XmlNode> ReadDocument(std::span<const uint8_t> data) {
    // No data is an order to clear the pane, so it gives an empty node; nullopt makes the callers
    // keep the old document.
    if (data.empty()) return XmlNode();
    if (data.size() > kMaxDocumentBytes) return std::nullopt;
    return XmlNode::Parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                          {.report_errors = false});
}

// LinesPaneHidden counts the auto-hide time from this tick, so content messages restart it as well
// as sale lines.
void MarkReceived() {
    CustomerScreen().received = true;
    CurrentTicks = GetTicks();
    LastCustomerDisplayTick = CurrentTicks;
}

}  // namespace

// ---- Playlist, colours, layout, text ----

std::vector<PlaylistEntry> ReadPlaylist(const XmlNode& document) {
    std::vector<PlaylistEntry> entries;
    for (const auto& child : document.Children()) {
        const std::optional<String> path = child->GetText("pathname");
        if (!path || path->IsEmpty()) continue;
        const int duration = child->GetInt("duration", 0);
        const int repeat = child->GetInt("repeat", 0);
        if (duration < 1 && repeat < 1) continue;
        // The sign carries the unit: duration 20 with repeat 3 is stored as 20 (seconds), repeat 3
        // alone as -3 (plays).
        entries.push_back({duration >= 1 ? duration : -repeat, *path});
    }
    return entries;
}

String VideoFilePath(std::string_view name) {
    if (!name.empty() && name.front() == '/') return String(name);
    std::optional<String> folder = ProgramSettings.Get("VideoPathname");
    String path = folder ? *folder : String("files/video");
    path.Append("/");
    path.Append(name);
    return path;
}

bool ColoursInverted(bool enabled, int start, int end, int now) {
    if (!enabled || start == end) return false;
    if (start < end) return start <= now && now <= end;
    // From 79200 (22:00) to 21600 (06:00), 82800 passes the first test and 3600 the second, while
    // 43200 passes neither.
    return now >= start || now <= end;
}

PaneCells LayoutCustomerScreen(int columns, int rows, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    PaneCells pane;
    // On 800 x 600 pixels with 100 x 75 cells, left is 360 * 100 / 800 = 45 and top 60 * 75 / 600
    // = 7, which leaves a pane of 55 x 61 cells.
    pane.left = (width * 9 / 20) * columns / width;
    pane.top = (height / 10) * rows / height;
    pane.width = columns - pane.left;
    pane.height = rows - 2 * pane.top;
    return pane;
}

std::vector<String> WrapText(int width, std::string_view text, TextMeasure measure) {
    std::vector<String> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        std::string_view line = text.substr(start, last ? std::string_view::npos : end - start);
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) {
            // A newline at the very end adds no extra line: "a\n" gives one line and "a\n\nb"
            // three. Empty text still gives one empty line.
            if (!last || start < text.size() || lines.empty()) lines.emplace_back();
        } else {
            String current;
            size_t at = 0;
            while (at <= line.size()) {
                size_t space = line.find(' ', at);
                std::string_view word =
                    line.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
                if (!word.empty()) {
                    String joined = current;
                    if (!joined.IsEmpty()) joined.Append(" ");
                    joined.Append(word);
                    // The first word of a line is taken unmeasured, so a word that is too wide
                    // cannot loop or leave an empty line before it.
                    if (current.IsEmpty() || measure(joined.View()) <= width) {
                        current = joined;
                    } else {
                        lines.push_back(current);
                        current = String(word);
                    }
                }
                if (space == std::string_view::npos) break;
                at = space + 1;
            }
            lines.push_back(current);
        }
        if (last) break;
        start = end + 1;
    }
    return lines;
}

bool TakePlaylist(const XmlNode* document) {
    CustomerScreenState& state = CustomerScreen();
    XmlNode empty;
    const XmlNode& playlist = document ? *document : empty;
    const DigestBytes<16> digest = Md5Of(playlist.ToString(XmlForm::Bml).View());
    if (state.playlist_digest && *state.playlist_digest == digest) return false;
    state.playlist_digest = digest;
    state.playlist = ReadPlaylist(playlist);
    // PlayNext adds one before it plays, so -1 makes entry 0 the next.
    state.playlist_position = -1;
    return true;
}

// ---- State and messages ----

CustomerScreenState& CustomerScreen() {
    static CustomerScreenState state;
    return state;
}

void SetInvertColours(bool enabled, int start, int end) {
    CustomerScreenState& state = CustomerScreen();
    state.invert_enabled = enabled;
    state.invert_start = start;
    state.invert_end = end;
}

void UpdateScreenColours(int now) {
    CustomerScreenState& state = CustomerScreen();
    const bool inverted = ColoursInverted(state.invert_enabled, state.invert_start, state.invert_end, now);
    state.background = inverted ? 255 : 0;
    state.text = inverted ? 0 : 255;
}

bool LinesPaneHidden(const CustomerScreenState& state, int64_t now, int64_t last_message_tick) {
    if (!state.received) return true;
    // Hold outranks both an empty document and auto-hide.
    if (state.hold) return false;
    const bool lines_empty = state.lines.ChildCount() == 0;
    // The limit itself still shows: with the last message at tick 1000 the pane hides at 3731, not
    // at 3730.
    return lines_empty || (state.auto_hide && now - last_message_tick > kAutoHideTicks);
}

bool LinesPaneHiddenNow() { return LinesPaneHidden(CustomerScreen(), CurrentTicks, LastCustomerDisplayTick); }

bool ContentPaneHidden(const CustomerScreenState& state) { return state.content.ChildCount() == 0; }

int SlideOffset(int offset, bool hidden, int out_limit, int step_out, int step_in) {
    // An offset beyond the limit is pulled back to it in one step. The lines pane relies on this,
    // as it starts a full width out and must stop with its tab in view.
    if (hidden) return std::min(offset + step_out, std::max(out_limit, 0));
    return std::max(offset - step_in, 0);
}

void ReceiveCustomerScreenLines(std::span<const uint8_t> data) {
    if (!CompositorRunning) return;
    CustomerScreenState& state = CustomerScreen();
    // A first byte of 255 with at least one more byte is never read as a hold flag.
    if (data.size() >= 2 && data[0] == kAutoHideMarker) {
        const bool on = data[1] != 0;
        // Switching auto-hide on restarts the period, so the pane does not vanish at once because
        // of an old message. Repeating "on" restarts nothing.
        if (on && on != state.auto_hide) MarkReceived();
        state.auto_hide = on;
        return;
    }
    // The hold flag is taken even when the document after it is rejected. A message of the flag
    // alone clears the lines.
    state.hold = !data.empty() && data[0] != 0;
    std::optional<XmlNode> lines = ReadDocument(data.empty() ? data : data.subspan(1));
    if (lines) state.lines = std::move(*lines);
    MarkReceived();
    CustomerScreenChanged(true, false);
}

void ReceiveCustomerScreenContent(std::span<const uint8_t> data) {
    if (!CompositorRunning) return;
    CustomerScreenState& state = CustomerScreen();
    std::optional<XmlNode> content = ReadDocument(data);
    if (content) {
        state.content = std::move(*content);
    }
    MarkReceived();
    // A rejected document passes false here, so the laid-out picture of the content still showing
    // is kept.
    CustomerScreenChanged(false, content.has_value());
}

/*
 * Runs the customer screen as a nested loop: RunCustomerScreen builds the window, then alternates
 * between its closing tests, the playlist and the scheduler until something ends it. The scheduler
 * calls the two slide processes, which move the pane offsets in the shared CustomerScreenState and
 * invalidate the strip that changed; the paint callbacks then draw from that state. ScreenRuntime
 * records the open window, the queued opening and the laid-out content. ShowScreen and HideScreen
 * must stay paired, because the processes and Runtime().open hold plain pointers to the
 * OpenScreen.
 */
#include "drivers/displays/customer_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "ui/components/paint_box.h"
#include "ui/components/video_view.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/display/system_display.h"
#include "ui/fonts/fonts.h"
#include "ui/fonts/text_drawing.h"
#include "ui/graphics/glyphs.h"
#include "ui/graphics/palette.h"
#include "ui/graphics/picture_files.h"
#include "ui/input/key_ring.h"
#include "ui/input/pointer.h"
#include "ui/input/user_event.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/compositor.h"
#include "ui/window/dirty_grid.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

// The window of the customer screen: the video, the two panes and their painters.

using namespace customer_screen;

namespace {

// The picture mode's layout, made on first use after new content arrived.
struct ContentCache {
    int header_height = 0;
    int footer_height = 0;
    std::vector<String> header;
    std::vector<String> footer;
    std::optional<Bitmap> picture;
};

// The paint callbacks capture this object's address and the slide processes receive it as context,
// so it must not be moved or copied once Place has run. It therefore lives behind a unique_ptr.
struct OpenScreen {
    Window window;
    VideoView video;
    PaintBox lines_pane;
    PaintBox content_pane;
    PaneCells layout;
    // The grid the window was laid out for; RunCustomerScreen compares it with the current one to
    // notice a change of screen mode.
    int columns = 0;
    int rows = 0;
    bool for_display = false;

    void Place();
    void DrawLines(int x1, int y1, PaintBox& box);
    void DrawContent(int x1, int y1, PaintBox& box);
    void Slide(PaintBox& pane, int& offset, bool hidden, bool lines);
};

struct ScreenRuntime {
    std::optional<ContentCache> cache;
    // Not owned: the unique_ptr in RunCustomerScreen owns the screen. Null means that no window is
    // open, which is also the guard against a second one.
    OpenScreen* open = nullptr;
    bool open_queued = false;
};

ScreenRuntime& Runtime() {
    static ScreenRuntime runtime;
    return runtime;
}

int SlotWidth(std::string_view text) { return TtfTextWidth(kFontSlot, text); }

int TabSize() { return kTabCells * std::max(1, CellWidth); }

int LineHeight() { return std::max(1, TtfTextHeight(kFontSlot, "Hg") * 11 / 10); }

void OpenForDisplay(void*) {
    // Cleared before the call, which does not return until the window closes. From then on the
    // open pointer blocks a second opening, and a message after closing can queue a new one.
    Runtime().open_queued = false;
    RunCustomerScreen(true);
}

void QueueOpening() {
    ScreenRuntime& runtime = Runtime();
    if (runtime.open || runtime.open_queued) return;
    runtime.open_queued = PostIdleCall(OpenForDisplay, nullptr) || IdleCallQueued();
}

// Which edge of a pane has its corners rounded.
enum class Corners { None, Left, Right };

// How far a row is pulled in from a rounded edge: the pixels outside a quarter circle of one cell
// width are left to what lies under the pane.
int CornerInset(int row, int height, int radius) {
    // With radius 8, row 0 has d = 7.5 and the root of 7.75 is cut to 2, so the inset is 6; row 7
    // gives 1 and row 8 gives 0. The bottom rows mirror the top ones. The 0.5 measures from the
    // middle of the pixel row.
    const int from_edge = std::min(row, height - 1 - row);
    if (from_edge >= radius) return 0;
    const double d = radius - from_edge - 0.5;
    return radius - static_cast<int>(std::sqrt(std::max(0.0, double(radius) * radius - d * d)));
}

// Fills a pane's area row by row with the corners of one edge rounded; a colour below 0 darkens
// what lies under it instead.
void FillPane(Bitmap& screen, int x1, int y1, int x2, int y2, Corners corners, int colour) {
    // Both corner coordinates belong to the area, hence the + 1 in the height and the <= in the
    // loop.
    const int radius = std::max(1, CellWidth);
    const int height = y2 - y1 + 1;
    for (int y = y1; y <= y2; ++y) {
        const int inset = corners == Corners::None ? 0 : CornerInset(y - y1, height, radius);
        const int from = corners == Corners::Left ? x1 + inset : x1;
        const int to = corners == Corners::Right ? x2 - inset : x2;
        if (from > to) continue;
        if (colour < 0)
            screen.FillRectShade(from, y, to, y, kDarkening);
        else
            screen.FillRect(from, y, to, y, colour);
    }
}

void DrawLinesCentred(Bitmap& screen, int centre_x, int top, const std::vector<String>& lines, int colour) {
    const int height = LineHeight();
    for (size_t i = 0; i < lines.size(); ++i)
        screen.OutText(centre_x, top + static_cast<int>(i) * height, kFontSlot, colour, kAlignCentreX,
                       lines[i].View());
}

int TextBlockHeight(const std::vector<String>& lines) {
    return static_cast<int>(lines.size()) * LineHeight();
}

ContentCache LayOutContent(const XmlNode& content, int width, int height) {
    ContentCache cache;
    cache.header = WrapText(width, content.GetText("header", "").View(), SlotWidth);
    cache.footer = WrapText(width, content.GetText("footer", "").View(), SlotWidth);
    cache.header_height = TextBlockHeight(cache.header);
    cache.footer_height = TextBlockHeight(cache.footer);
    const String png = content.GetText("body", "").Base64Decode();
    // The texts are wrapped first and the picture gets what they leave: a height of 400 with a
    // header of 44 and a footer of 22 leaves 334, of which nine tenths, 300, go to the picture. If
    // the texts fill the pane, no picture is loaded.
    const int room = height - cache.header_height - cache.footer_height;
    if (png.Length() > 0 && room > 0 && width > 0) {
        cache.picture = LoadPng(png.View(), width * 9 / 10, room * 9 / 10);
        // Converted once here rather than at each paint, since the cached bitmap is copied to the
        // screen repeatedly while the pane slides.
        if (cache.picture) cache.picture->ConvertDepth(ScreenBitmap.Depth());
    }
    return cache;
}

int PaneWidthPixels(const PaintBox& pane) { return pane.x2 - pane.x1 + 1; }

bool SlideLinesPane(void* context) {
    auto* screen = static_cast<OpenScreen*>(context);
    CustomerScreenState& state = CustomerScreen();
    // Whether the pane should hide is worked out at each step, so auto-hide takes effect by the
    // passing of time, without a new message.
    screen->Slide(screen->lines_pane, state.lines_offset, LinesPaneHiddenNow(), true);
    return false;
}

bool SlideContentPane(void* context) {
    auto* screen = static_cast<OpenScreen*>(context);
    CustomerScreenState& state = CustomerScreen();
    screen->Slide(screen->content_pane, state.content_offset, ContentPaneHidden(state), false);
    return false;
}

int SecondsOfDay() {
    const DayAndTime now = CurrentDayAndTime();
    return now.time.hours * 3600 + now.time.minutes * 60 + now.time.seconds;
}

// Reads the playlist again; a changed one stops the video so that its first entry starts.
void CheckPlaylist(VideoView& video) {
    const String path = VideoFilePath(kPlaylistFile);
    std::optional<XmlNode> document = XmlNode::LoadFile(path.CStr(), {.report_errors = false});
    // A file that is missing or does not parse counts as an empty list, for which PlayNext hides
    // the video. An unchanged list leaves the running video alone.
    if (TakePlaylist(document ? &*document : nullptr)) video.Stop();
}

void PlayNext(VideoView& video) {
    CustomerScreenState& state = CustomerScreen();
    // Without a playlist the screen is plain black behind the panes.
    if (state.playlist.empty()) {
        video.Stop();
        video.SetVisibleState(false);
        return;
    }
    video.SetVisibleState(true);
    // Wraps round at the end: with three entries the positions run 0, 1, 2, 0.
    state.playlist_position = (state.playlist_position + 1) % static_cast<int>(state.playlist.size());
    const PlaylistEntry& entry = state.playlist[state.playlist_position];
    const String path = VideoFilePath(entry.path.View());
    video.Play(path.CStr(), entry.play_value);
}

bool InputArrived(const PointerSample& start, bool pointer) {
    if (pointer) {
        const PointerSample now = GetPointerState();
        // Movement is measured from where the pointer stood when the screen opened, not from the
        // last round, so a slow drift adds up: from x = 300, 310 is still ignored and 311 closes
        // the screen.
        if (std::abs(now.x - start.x) > 10 || std::abs(now.y - start.y) > 10) return true;
        if (now.buttons != 0) return true;
    }
    // The key is taken out of the ring, so the keystroke that closes the screen does not also act
    // on the program behind it.
    if (KeyAvailable()) {
        (void)GetKey();
        return true;
    }
    return false;
}

}  // namespace

void OpenScreen::Place() {
    columns = ScreenColumns;
    rows = ScreenRows;
    layout = LayoutCustomerScreen(ScreenColumns, ScreenRows, ScreenWidth, ScreenHeight);
    window.Init(-1, -3, ScreenColumns, ScreenRows, "Video Screensaver");
    window.SetBackColor(kBlack);
    video.Init(&window, 0, 0, ScreenColumns, ScreenRows);
    lines_pane.Init(
        &window, layout.left, layout.top, layout.width, layout.height,
        [this](int x1, int y1, PaintBox& box) { DrawLines(x1, y1, box); }, nullptr, nullptr, nullptr);
    content_pane.Init(
        &window, 0, layout.top, std::max(1, 75 - layout.width), layout.height,
        [this](int x1, int y1, PaintBox& box) { DrawContent(x1, y1, box); }, nullptr, nullptr, nullptr);
}

void OpenScreen::Slide(PaintBox& pane, int& offset, bool hidden, bool lines) {
    // Done before the early return below, so the colours follow the time of day even while the
    // pane stands still; the next repaint uses them.
    UpdateScreenColours(SecondsOfDay());
    const int width = PaneWidthPixels(pane);
    const int cell = std::max(1, CellWidth);
    // The lines pane stops with its tab still in view, the content pane goes out completely. With
    // 8-pixel cells and a pane 440 wide, the lines limit is 440 - 48 = 392.
    const int limit = lines ? width - TabSize() : width;
    const int next = SlideOffset(offset, hidden, limit, 2 * cell, cell);
    if (next == offset) return;
    // The smaller offset is the position further into view, so the strip from there covers both
    // the old and the new place of the pane. Using the new offset alone would leave a trail when
    // sliding out.
    const int smaller = std::min(offset, next);
    offset = next;
    if (lines)
        InvalidateWindowPixels(&window, pane.x1 + smaller, pane.y1, pane.x2, pane.y2);
    else
        InvalidateWindowPixels(&window, pane.x1, pane.y1, pane.x2 - smaller, pane.y2);
}

// The lines pane: the darkened tab with the word mark, then the lines on the background colour.
void OpenScreen::DrawLines(int x1, int y1, PaintBox& box) {
    CustomerScreenState& state = CustomerScreen();
    // The whole pane is drawn shifted to the right and the clip cuts off what passes the box, so
    // the contents move with the pane instead of being squeezed.
    const int left = x1 + state.lines_offset;
    const int right = box.x2 + state.lines_offset;
    const int bottom = box.y2;
    ClipScope clip(ScreenBitmap, std::max(left, box.x1), y1, box.x2, bottom);
    const int tab = TabSize();
    FillPane(ScreenBitmap, left, y1, left + tab - 1, bottom, Corners::Left, -1);
    FillPane(ScreenBitmap, left + tab, y1, right, bottom, Corners::None, state.background);
    const GlyphSet& mark = GetGlyph(kGlyphWordMark);
    if (mark.Width() > 0) {
        const int mark_x = left + (tab - std::min(tab, mark.Width())) / 2;
        mark.Draw(ScreenBitmap, mark_x, bottom - kMargin - mark.Height());
    }

    const int height = LineHeight();
    // A pane 600 pixels high with lines of 22 has room for 584 / 22 = 26 rows.
    const int rows = std::max(0, (bottom - y1 + 1 - 2 * kMargin) / height);
    const int count = state.lines.ChildCount();
    const int text_left = left + tab + 50;
    const int text_right = right - kMargin;
    int y = y1 + kMargin;
    int first = 0;
    // When the lines do not fit, the latest stay and "..." takes the first row: 30 lines in 26
    // rows start at index 30 - 25 = 5. With a single row only the dots are drawn.
    if (count > rows && rows > 0) {
        ScreenBitmap.OutText((text_left + text_right) / 2, y, kFontSlot, state.text, kAlignCentreX, "...");
        y += height;
        first = count - (rows - 1);
    } else if (rows == 0) {
        first = count;
    }
    const int space = std::max(1, SlotWidth(" "));
    for (int i = first; i < count; ++i, y += height) {
        const XmlNode* line = state.lines.Child(i);
        const String left_text = line->GetText("left", "");
        const String right_text = line->GetText("right", "");
        const int amount_width = right_text.IsEmpty() ? 0 : SlotWidth(right_text.View());
        if (!right_text.IsEmpty())
            ScreenBitmap.OutText(text_right, y, kFontSlot, state.text, kAlignRight, right_text.View());
        // The right-hand text keeps its full width and the left one is clipped one space before
        // it: with text_right 1000, an amount 60 wide and a space of 6, the left text ends at 934.
        const int text_end = text_right - amount_width - (amount_width > 0 ? space : 0);
        if (text_end > text_left) {
            ClipScope text_clip(ScreenBitmap, text_left, y, text_end, y + height - 1);
            ScreenBitmap.OutText(text_left, y, kFontSlot, state.text, 0, left_text.View());
        }
    }
}

// The content pane: a wrapped text, or a header, a picture and a footer, over a darkened ground.
void OpenScreen::DrawContent(int x1, int y1, PaintBox& box) {
    CustomerScreenState& state = CustomerScreen();
    const int left = x1 - state.content_offset;
    const int right = box.x2 - state.content_offset;
    const int bottom = box.y2;
    // Fully out, the offset equals the pane width and right falls one pixel before the box, so
    // there is nothing to draw.
    if (right < box.x1) return;
    ClipScope clip(ScreenBitmap, box.x1, y1, right, bottom);
    FillPane(ScreenBitmap, left, y1, right, bottom, Corners::Right, -1);
    // Both edges move by the same offset, so this width stays constant during a slide and the
    // cached layout remains usable.
    const int width = right - left + 1 - 2 * kMargin;
    const int centre = (left + right) / 2;
    if (state.content.Name() != String("extra_image")) {
        DrawLinesCentred(ScreenBitmap, centre, y1 + kMargin,
                         WrapText(width, state.content.GetText("body", "").View(), SlotWidth), 255);
        return;
    }
    ScreenRuntime& runtime = Runtime();
    const int height = bottom - y1 + 1 - 2 * kMargin;
    // Decoding the picture is too slow to repeat at each slide step, so the layout is kept until
    // CustomerScreenChanged reports new content.
    if (!runtime.cache) runtime.cache = LayOutContent(state.content, width, height);
    const ContentCache& cache = *runtime.cache;
    const int space_top = y1 + kMargin + cache.header_height;
    const int space_bottom = bottom - kMargin - cache.footer_height;
    // Without a picture both edges meet in the middle, and the header and footer stand just above
    // and below that point.
    int picture_top = (space_top + space_bottom) / 2;
    int picture_bottom = picture_top;
    if (cache.picture) {
        const int w = cache.picture->Width(), h = cache.picture->Height();
        picture_top = (space_top + space_bottom - h) / 2;
        picture_bottom = picture_top + h;
        const int picture_left = centre - w / 2;
        // The ends are inclusive, so this fills w + 4 by h + 4 pixels, and the picture drawn over
        // it leaves a frame 2 pixels wide.
        ScreenBitmap.FillRect(picture_left - 2, picture_top - 2, picture_left + w + 1, picture_top + h + 1,
                              state.background);
        ScreenBitmap.Blit(picture_left, picture_top, *cache.picture, 0, 0, w, h);
    }
    DrawLinesCentred(ScreenBitmap, centre, picture_top - kMargin - cache.header_height, cache.header, 255);
    DrawLinesCentred(ScreenBitmap, centre, picture_bottom + kMargin, cache.footer, 255);
}

void CustomerScreenChanged(bool lines, bool new_content) {
    ScreenRuntime& runtime = Runtime();
    // Dropped even while no window is open, or the next opening would paint the previous picture.
    if (new_content) runtime.cache.reset();
    if (OpenScreen* screen = runtime.open) (lines ? screen->lines_pane : screen->content_pane).Invalidate();
    QueueOpening();
}

namespace {

std::unique_ptr<OpenScreen> ShowScreen(bool for_display) {
    CustomerScreenState& state = CustomerScreen();
    auto screen = std::make_unique<OpenScreen>();
    screen->for_display = for_display;
    screen->Place();
    // Both panes start out of sight and slide in when they have something to show.
    state.lines_offset = PaneWidthPixels(screen->lines_pane);
    // The offsets need the pane pixels, so they are set after Place and before the processes start
    // to change them.
    state.content_offset = PaneWidthPixels(screen->content_pane);
    Runtime().open = screen.get();
    RegisterProcess("Video Screen Saver Process (Right)", SlideLinesPane, screen.get(), kProcessOrdinary);
    SetProcessPeriod(SlideLinesPane, screen.get(), kSlideMs);
    RegisterProcess("Video Screen Saver Process (Left)", SlideContentPane, screen.get(), kProcessOrdinary);
    SetProcessPeriod(SlideContentPane, screen.get(), kSlideMs);
    screen->window.show(false);
    return screen;
}

// Takes over the screen and destroys it on return. The processes must be unregistered before that,
// with the same function and context they were registered with, or the scheduler would call into
// freed memory.
void HideScreen(std::unique_ptr<OpenScreen> screen) {
    UnregisterProcess(SlideLinesPane, screen.get());
    UnregisterProcess(SlideContentPane, screen.get());
    screen->video.Stop();
    screen->window.hide();
    Runtime().open = nullptr;
}

}  // namespace

void RunCustomerScreen(bool for_display) {
    if (Runtime().open || !CompositorRunning || !IsDisplayActive()) return;
    CustomerScreenState& state = CustomerScreen();
    // No message box may cover the customer's screen.
    StopBufferedDialogs();
    HidePointerCursor();
    std::unique_ptr<OpenScreen> screen = ShowScreen(for_display);

    const bool pointer = PointerEnabled();
    const PointerSample start = GetPointerState();
    bool first_round = true;
    for (;;) {
        if (InputArrived(start, pointer)) break;
        // The count of open displays matters just for a screen that a display opened; the screen
        // saver runs without one.
        if (for_display && state.open_displays <= 0) break;
        if (PendingToolbarCommand != kToolbarNone || ExitRequested) break;
        StopBufferedDialogs();
        if (screen->columns != ScreenColumns || screen->rows != ScreenRows) {
            // The old screen goes first, because HideScreen clears the open pointer that
            // ShowScreen sets. The panes slide in afresh, and the video goes on with the next
            // playlist entry.
            HideScreen(std::move(screen));
            screen = ShowScreen(for_display);
        }
        CurrentTicks = GetTicks();
        // The check tick survives from an earlier opening and may still lie ahead, so the first
        // round reads the playlist regardless.
        if (first_round || CurrentTicks >= state.next_check_tick) {
            CheckPlaylist(screen->video);
            state.next_check_tick = CurrentTicks + kPlaylistCheckTicks;
            first_round = false;
        }
        // Covers a video that has ended as well as one that CheckPlaylist has just stopped, so it
        // must come after that check.
        if (!screen->video.IsPlaying()) PlayNext(screen->video);
        // The slide processes run inside this call, so the panes would stand still without it.
        RunScheduler(kRoundMs, true, Restriction::WhenNested, "Video Screensaver");
    }

    StartBufferedDialogs();
    HideScreen(std::move(screen));
    // Uses up the toolbar request that may have ended the loop, so it is not left pending for the
    // caller.
    PendingToolbarCommand = kToolbarNone;
}

void StartVideoScreenSaver() { RunCustomerScreen(false); }

/*
 * Shows one RequestScreen at a time in a full-screen window and turns touches, buttons and keys
 * into bumps, page turns and selection moves. ShowRequestMonitor either switches the open window
 * to a monitor or queues an idle call that opens it; that call runs the window's own event loop
 * until it is closed or its monitor is forgotten. LayOutRequests packs the requests into columns
 * and pages in abstract units, and drawing and touch both go through it, so a touch hits what was
 * painted. Drawing also writes page, page count, shown range and selection back to the monitor,
 * and key handling relies on those values.
 */
#include "drivers/monitors/request_screen_window.h"

#include <algorithm>
#include <cstring>

#include "data/catalogue/document_records.h"
#include "data/catalogue/product_records.h"
#include "data/tables/table.h"
#include "drivers/monitors/request_screen.h"
#include "foundation/format/numbers.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "sales/menus/menu_model.h"
#include "sales/tablemap/map_rules.h"
#include "ui/components/button.h"
#include "ui/components/paint_box.h"
#include "ui/graphics/glyphs.h"
#include "ui/input/card_data.h"
#include "ui/input/key_ring.h"
#include "ui/input/user_event.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/window.h"

namespace {

// A column is 600 units high whatever its pixel height. The layout keeps one running position over
// all columns, so 1205 means column 2, offset 5.
constexpr int kColumnUnits = 600;
// Four columns, the most MonitorColumns allows, times 600 units. A position beyond this starts a
// new page.
constexpr int kPageWrap = 2400;
constexpr int kBackground = 86;
constexpr int kBand = 43;
constexpr int kBlack = 0;
constexpr int kWhite = 255;
constexpr int kCancelledText = 180;
constexpr int kTableGlyph = 30;
// The buttons show glyphs only: cancel, check, bin and the two chevrons of the skin.
constexpr int kCloseGlyph = 1;
constexpr int kDoneGlyph = 0;
constexpr int kRemoveGlyph = 26;
constexpr int kNextPageGlyph = 21;
constexpr int kPreviousPageGlyph = 20;
constexpr int kStateColours[] = {215, 30, 210, 180};
constexpr int kRequestColours[] = {89, 104, 107, 194, 197, 212, 129, 198};

enum ButtonCode : int { kClose = 2, kDoneBump = 3, kNextPage = 4, kPreviousPage = 5, kRemoveBump = 7 };
// Compared with the low byte of the key code, so the values must stay below 256.
enum MonitorKey : int {
    kBackspace = 14,
    kUp = 172,
    kPageUp = 173,
    kLeft = 175,
    kRight = 177,
    kDown = 180,
    kPageDown = 181,
    kInsert = 182,
    kDelete = 183,
};

class RequestMonitorWindow;
// Plain pointers without ownership. Setting shown_monitor to null ends the loop in Run;
// pending_monitor waits for the idle call; open_window points to a local object of
// OpenPendingMonitor and is set only while that function runs.
RequestScreen* shown_monitor = nullptr;
RequestScreen* pending_monitor = nullptr;
RequestMonitorWindow* open_window = nullptr;

// Exists only as a local of OpenPendingMonitor. The drawing callbacks capture this and the
// controls hold the address of window_, so an instance must not be copied or moved.
class RequestMonitorWindow {
  public:
    RequestMonitorWindow()
        : window_(-1, -3, 80, 60, ""),
          drawing_(
              &window_, 0, 0, 80, 60, [this](int, int, PaintBox& box) { Draw(box); },
              [this](int x, int y) { Touch(x, y); }, nullptr, nullptr) {
        close_.Init(&window_, 74, 54, 6, 6, "", kClose, ButtonGlyphWord(kCloseGlyph), 0);
        done_.Init(&window_, 67, 54, 6, 6, "", kDoneBump, ButtonGlyphWord(kDoneGlyph), 0);
        remove_.Init(&window_, 60, 54, 6, 6, "", kRemoveBump, ButtonGlyphWord(kRemoveGlyph), 0);
        next_.Init(&window_, 74, 48, 6, 6, "", kNextPage, ButtonGlyphWord(kNextPageGlyph), 0);
        previous_.Init(&window_, 67, 48, 6, 6, "", kPreviousPage, ButtonGlyphWord(kPreviousPageGlyph), 0);
        next_.Hide();
        previous_.Hide();
        // The frame and the title lie off the screen: the grid is the monitor's alone.
        window_.MoveTo(-1, -3, true);
    }
    ~RequestMonitorWindow() { window_.hide(); }

    void Run() {
        while (shown_monitor) {
            const int code = Window::DoEvents(&window_, 0, static_cast<int>(DialogMode::EveryKeyBack), 1000);
            // Tested again because handling events can forget the monitor or switch to another
            // one; the reference below is therefore taken anew on each round.
            if (!shown_monitor || code == kClose) break;
            RequestScreen& monitor = *shown_monitor;
            switch (code) {
                case kDoneBump:
                    monitor.Bump(true);
                    break;
                case kRemoveBump:
                    monitor.Bump(false);
                    break;
                case kNextPage:
                    TurnPage(monitor, 1);
                    break;
                case kPreviousPage:
                    TurnPage(monitor, -1);
                    break;
                default:
                    break;
            }
            while (shown_monitor && KeyAvailable()) Key(*shown_monitor, GetKey().code & 0xFF);
        }
    }

    // The page buttons as the page asks, and a redraw.
    void Refresh() {
        // Needs shown_monitor to be set, which both callers do first. The page numbers are those
        // of the last drawing; Draw sets the buttons again once it has a new layout.
        RequestScreen& monitor = *shown_monitor;
        previous_.SetVisibleState(monitor.page > 0);
        next_.SetVisibleState(monitor.page < monitor.page_count - 1);
        drawing_.Invalidate();
    }
    void Redraw() { drawing_.Invalidate(); }

  private:
    static void TurnPage(RequestScreen& monitor, int step) {
        // The selection is not moved here. The next Draw clamps it to the new page, so paging
        // forward lands on the first request there and paging back on the last.
        monitor.page = std::clamp(monitor.page + step, 0, std::max(0, monitor.page_count - 1));
        ShowRequestMonitor(monitor);
    }

    void Key(RequestScreen& monitor, int key) {
        // Signed on purpose: with no requests, count - 1 is -1 and the down key does nothing,
        // where an unsigned size would wrap to a huge number.
        const int count = static_cast<int>(monitor.Active().size());
        switch (key) {
            case kBackspace:
                monitor.Bump(false);
                return;
            case kDelete:
                monitor.Bump(true);
                return;
            case kInsert:
                monitor.Undo();
                return;
            case kUp:
            case kPageUp:
                if (monitor.selected > 0) --monitor.selected;
                // first_shown comes from the last drawing. With requests 5 to 8 shown, moving up
                // from 5 selects 4 and turns back one page, where 4 is the last request.
                if (monitor.selected < monitor.first_shown && monitor.page > 0) --monitor.page;
                break;
            case kDown:
            case kPageDown:
                if (monitor.selected < count - 1) ++monitor.selected;
                if (monitor.selected > monitor.last_shown && monitor.page < monitor.page_count - 1)
                    ++monitor.page;
                break;
            case kLeft:
                TurnPage(monitor, -1);
                return;
            case kRight:
                TurnPage(monitor, 1);
                return;
            default:
                return;
        }
        ShowRequestMonitor(monitor);
    }

    // Recomputed for each drawing and each touch from the current requests and settings, so
    // part.request is a valid index into Active() as long as the list does not change in between.
    MonitorLayout Layout(const RequestScreen& monitor) const {
        std::vector<int> counts;
        for (const auto& request : monitor.Active()) counts.push_back(request->lines.Count());
        return LayOutRequests(counts, MonitorColumns(monitor.Config().GetInt("COLS")),
                              MonitorFontSize(monitor.Config().GetInt("FONTSIZE")), CellHeight, monitor.page);
    }

    void Draw(PaintBox& box) {
        Bitmap& screen = ScreenBitmap;
        screen.FillRect(box.x1, box.y1, box.x2, box.y2, kBackground);
        if (!shown_monitor) return;
        RequestScreen& monitor = *shown_monitor;
        const DeviceConfig& config = monitor.Config();
        const MonitorLayout layout = Layout(monitor);
        const int width = box.x2 - box.x1 + 1, height = box.y2 - box.y1 + 1;
        const int column_width = width / layout.columns;
        // A vertical band behind the boxes in the middle of each column: for a column 400 wide it
        // runs from 171 to 228.
        for (int c = 0; c < layout.columns; ++c)
            screen.FillRect(box.x1 + c * column_width + column_width * 110 / 256, box.y1,
                            box.x1 + c * column_width + column_width * 146 / 256, box.y2, kBand);

        // The page as laid out; a selection off the page moves to its nearest end.
        monitor.page = std::min(monitor.page, layout.page_count - 1);
        monitor.page_count = layout.page_count;
        monitor.first_shown = layout.first;
        monitor.last_shown = layout.last;
        // An empty page has first 1000000 and last -1, and std::clamp is undefined when the lower
        // bound exceeds the upper one.
        if (layout.last >= 0) monitor.selected = std::clamp(monitor.selected, layout.first, layout.last);
        previous_.SetVisibleState(monitor.page > 0);
        next_.SetVisibleState(monitor.page < monitor.page_count - 1);

        const int font = MonitorFontSize(config.GetInt("FONTSIZE"));
        const int slot = font + 3;
        // Without the setting each level shifts the text by 5; a setting of 0 turns indentation
        // off.
        const int indent =
            5 * (ProgramSettings.Has("MONITORIDENT") ? ProgramSettings.GetInt("MONITORIDENT") : 1);
        const bool table_state = config.GetInt("TABLESTATE") != 0;
        const bool long_names = config.GetInt("USE_LONG_NAMES") != 0;
        const int quantity_width = 4 * CellWidth + font * 7 * CellWidth / 10;
        const int now = static_cast<int>(ProgramLocalSeconds());
        // Converts layout units to screen rows. Each line ends one row above the converted start
        // of the next, so rounding leaves neither gap nor overlap: at height 540, lines at 5 and
        // 25 start at 4 and 22, and the first ends at 21.
        auto y_of = [&](int units) { return box.y1 + units * height / kColumnUnits; };

        for (const MonitorBoxPart& part : layout.parts) {
            MonitorRequest& request = *monitor.Active()[part.request];
            const int left = box.x1 + part.column * column_width + 4;
            const int right = box.x1 + (part.column + 1) * column_width - 5;
            int units = part.top;
            if (part.header) {
                const int top = y_of(units), bottom = y_of(units + layout.line_units) - 1;
                screen.FillRect(left, top, right, bottom, kBlack);
                // A clock set back gives 00:00 instead of a negative age. Minutes run on past the
                // hour: 3725 seconds show as 62:05.
                const int age = std::max(0, now - request.timestamp);
                const String text = String::Format("%02d:%02d %s", age / 60, age % 60, request.title.CStr());
                screen.DrawText(left + 4, top + 2, slot, 0, kWhite, text.View());
                int mark_right = right;
                if (request.process >= 0) {
                    screen.FillRect(right - 2 * CellWidth, top + 2, right - 2, bottom - 2,
                                    kStateColours[std::clamp(request.state, 0, 3)]);
                    mark_right = right - 2 * CellWidth - 4;
                }
                // The cheap tests come first, so the table is searched only for a positive
                // process. The glyph goes to the left of the state square.
                if (table_state && request.process > 0 && HasDocument(request.process))
                    DrawGlyph(kTableGlyph, screen, mark_right - 2 * CellWidth, top + 1);
                units += layout.line_units;
            }
            // The lines below read indentation by line index, so there must be one entry per line.
            // Only a different count triggers a rebuild here; levels that change at an equal count
            // need the vector cleared.
            if (request.indentation.size() != static_cast<size_t>(request.lines.Count()))
                BuildIndentation(request);
            // The remainder of a negative number is negative in C++, hence the second step: -3
            // becomes 5, and 11 becomes 3.
            const int colour =
                request.local_color ? request.color : kRequestColours[((request.color % 8) + 8) % 8];
            const bool with_table = request.table_number != -1;
            int index = 0;
            request.lines.ForEachLine([&](const OrderLine& line) {
                const int at = index++;
                // Skips lines that belong to another part of a split request. This must come
                // before units advances, or a continuation would start too low.
                if (at < part.first_line || at >= part.first_line + part.line_count) return;
                const int top = y_of(units), bottom = y_of(units + layout.line_units) - 1;
                units += layout.line_units;
                screen.FillRect(left, top, right, bottom, kBlack);
                // A local's colour is a stored colour value (as the colour picker gives it).
                if (request.local_color)
                    screen.FillRectColorValue(left + 1, top + 1, left + quantity_width, bottom - 1, colour);
                else
                    screen.FillRect(left + 1, top + 1, left + quantity_width, bottom - 1, colour);
                screen.DrawText(left + quantity_width - 2, top + 2, slot, 2, kBlack,
                                FormatCompact(line.main.qnt).View());
                screen.FillRect(left + quantity_width + 2, top + 1, right - 1, bottom - 1,
                                with_table ? kWhite : kBlack);
                const int text_colour = request.cancel ? kCancelledText : with_table ? kBlack : kWhite;
                screen.DrawText(left + quantity_width + 6 + request.indentation[at] * indent, top + 2, slot,
                                0, text_colour, LineText(line, long_names).View());
            });
            // Done for each part, so a request split over two columns is framed in both.
            if (part.request == monitor.selected)
                screen.Rect(left - 2, y_of(part.top) - 2, right + 2, y_of(part.bottom) + 1, kWhite);
        }
    }

    static bool HasDocument(int process) {
        Table* headers = Table::Lookup(DocHeaderRecord::kTableName);
        return headers && headers->GetByCode<DocHeaderRecord>(process).has_value();
    }

    static String LineText(const OrderLine& line, bool long_names) {
        if (long_names)
            if (Table* products = Table::Lookup(ProductRecord::kTableName))
                if (auto product = products->GetByCode<ProductRecord>(line.main.product_code))
                    return TrimmedText(product->name);
        // Also reached when the product table or the product is not found. The length is bounded
        // because a description may fill its array without a terminating zero.
        return String(std::string_view(line.main.description,
                                       strnlen(line.main.description, sizeof line.main.description)));
    }

    static void BuildIndentation(MonitorRequest& request) {
        request.indentation.clear();
        request.lines.ForEachLine([&](const OrderLine& line) {
            // Clamped before the cast to a byte: a choice menu at promotion 0 gives -1, which
            // would otherwise become 255.
            int level = line.main.promotion - (IsChoiceMenu(line.main.product_code) ? 1 : 0);
            request.indentation.push_back(static_cast<uint8_t>(std::clamp(level, 0, 255)));
        });
    }

    // Reverses the scaling of Draw: with 3 columns over a width of 1200, x offset 500 is column 1.
    // A touch outside the boxes leaves the selection alone.
    void Touch(int x, int y) {
        if (!shown_monitor) return;
        RequestScreen& monitor = *shown_monitor;
        const MonitorLayout layout = Layout(monitor);
        const int width = drawing_.x2 - drawing_.x1 + 1, height = drawing_.y2 - drawing_.y1 + 1;
        if (width <= 0 || height <= 0) return;
        const int column = (x - drawing_.x1) * layout.columns / width;
        const int units = kColumnUnits * (y - drawing_.y1) / height;
        for (const MonitorBoxPart& part : layout.parts)
            if (part.column == column && units >= part.top && units < part.bottom) {
                monitor.selected = part.request;
                ShowRequestMonitor(monitor);
                return;
            }
    }

    // Must stay declared before the controls, which receive its address; members are built in this
    // order and destroyed in reverse.
    Window window_;
    PaintBox drawing_;
    Button close_, done_, remove_, next_, previous_;
};

// Blocks in Run until the window closes. It does nothing when the queued monitor was forgotten
// meanwhile. shown_monitor has to be set before Refresh, which uses it unchecked.
void OpenPendingMonitor(void*) {
    if (!pending_monitor || open_window) return;
    shown_monitor = pending_monitor;
    pending_monitor = nullptr;
    RequestMonitorWindow window;
    open_window = &window;
    window.Refresh();
    window.Run();
    open_window = nullptr;
    shown_monitor = nullptr;
}

}  // namespace

int MonitorColumns(int setting) { return std::clamp(setting, 2, 4); }
int MonitorFontSize(int setting) { return std::clamp(setting, 0, 2); }

MonitorLayout LayOutRequests(const std::vector<int>& line_counts, int columns, int font_size, int cell_height,
                             int wanted_page) {
    MonitorLayout layout;
    layout.columns = MonitorColumns(columns);
    // Font sizes 0, 1 and 2 give lines of 20, 30 and 40 units.
    const int line = 20 + 10 * MonitorFontSize(font_size);
    layout.line_units = line;
    // Keeps the end of the last column free, the corner where the buttons sit. With 3 columns and
    // a cell height of 10 the limit is 1690.
    const int fit_limit = layout.columns * kColumnUnits - 11 * cell_height;
    std::vector<std::vector<MonitorBoxPart>> pages(1);
    std::vector<std::pair<int, int>> ends(1, {1000000, -1});
    int position = 5;
    for (int i = 0; i < static_cast<int>(line_counts.size()); ++i) {
        const int lines = line_counts[i];
        if (fit_limit < position + line * (lines + 1)) position = 4000;
        if (position > kPageWrap) {
            pages.emplace_back();
            ends.emplace_back(1000000, -1);
            position = 5;
        }
        MonitorBoxPart part{i, position / kColumnUnits, position % kColumnUnits, 0, true, 0, 0};
        position += line;
        for (int k = 0; k < lines; ++k) {
            if (k != lines - 1 && position % kColumnUnits + line > kColumnUnits - line) {
                part.bottom = part.top + (part.header ? line : 0) + part.line_count * line;
                pages.back().push_back(part);
                position = (position / kColumnUnits + 1) * kColumnUnits + 5;
                part = {i, position / kColumnUnits, position % kColumnUnits, 0, false, k, 0};
            }
            position += line;
            ++part.line_count;
        }
        part.bottom = part.top + (part.header ? line : 0) + part.line_count * line;
        pages.back().push_back(part);
        ends.back().first = std::min(ends.back().first, i);
        ends.back().second = std::max(ends.back().second, i);
        position += 10;
        // After the gap of 10, a position just over a column edge moves to the margin of 5, and
        // one without room for a header and a line goes to the next column.
        const int offset = position % kColumnUnits;
        if (offset <= 4)
            position = position / kColumnUnits * kColumnUnits + 5;
        else if (offset > kColumnUnits - 2 * line)
            position = (position / kColumnUnits + 1) * kColumnUnits + 5;
    }
    layout.page_count = static_cast<int>(pages.size());
    // The wanted page may be past the end once requests have been bumped off.
    const int page = std::clamp(wanted_page, 0, layout.page_count - 1);
    layout.parts = std::move(pages[page]);
    layout.first = ends[page].first;
    layout.last = ends[page].second;
    return layout;
}

void ShowRequestMonitor(RequestScreen& monitor) {
    if (open_window) {
        shown_monitor = &monitor;
        open_window->Refresh();
        return;
    }
    // One idle call is enough while a monitor is pending; a later request just replaces the
    // monitor it will open.
    const bool queued = pending_monitor != nullptr;
    pending_monitor = &monitor;
    if (!queued) (void)PostIdleCall(OpenPendingMonitor, nullptr);
}

void RedrawRequestMonitor(RequestScreen& monitor) {
    // A monitor that is not the one shown is not painted; its changes appear when it is next
    // shown.
    if (open_window && shown_monitor == &monitor) open_window->Redraw();
}

// Has to run before a monitor is destroyed, since both pointers would otherwise dangle. The window
// itself closes later, when Run next tests shown_monitor.
void ForgetRequestMonitor(RequestScreen& monitor) {
    if (pending_monitor == &monitor) pending_monitor = nullptr;
    if (shown_monitor == &monitor) {
        shown_monitor = nullptr;
        SignalCardEvent();
    }
}

bool IsRequestMonitorOpen() { return open_window != nullptr; }

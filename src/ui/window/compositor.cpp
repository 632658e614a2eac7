/*
 * Turns the dirty cells of the grid into rectangles, repaints each one into the screen bitmap and
 * passes it on to the listeners and the display. RefreshScreenIfDue decides whether a pass may run
 * and RefreshScreen carries it out: it first empties the grid into a list, then draws for each
 * rectangle what its owner bits ask for. If the bitmap holds the whole screen, repainted cells are
 * noted in a map and shown together at the end; if it holds a band, each rectangle is shown at
 * once.
 */
#include "ui/window/compositor.h"

#include <cstring>
#include <vector>

#include "foundation/lifecycle/program_options.h"
#include "foundation/time/clocks.h"
#include "ui/graphics/bitmap.h"
#include "ui/graphics/glyphs.h"
#include "ui/input/pointer.h"
#include "ui/input/scancode_ring.h"
#include "ui/screen/display_backend.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dirty_grid.h"
#include "ui/window/window.h"

bool CompositorRunning = false;

namespace {

DesktopPainter desktop_painter;
CompositorListeners listeners;
CompositorStats stats;
// Set for the length of a pass. A painter or listener that asks for a refresh meanwhile gets
// Skipped.
bool busy = false;

struct CellArea {
    int column, row, columns, rows;
    // The grid value the cells had in common when collected, dirty bit included. Its owner bits
    // tell PaintArea what to draw.
    uint32_t value;
};

// Keys injected by remote viewers are taken before the screen is repainted.
bool InjectedKeysWaiting() { return !InjectedScancodes().empty(); }

void DrawPointerArrow(Bitmap& screen) {
    const PointerState& pointer = Pointer();
    if (pointer.cursor_shown) DrawGlyph(kGlyphPointer, screen, pointer.cursor.x, pointer.cursor.y);
}

// The band of cell rows the screen bitmap holds, or all rows for a whole-screen buffer.
int BandRows() {
    if (ScreenBitmap.Height() >= ScreenHeight) return ScreenRows;
    // A bitmap 160 pixels high on a screen of 1280 pixels and 80 rows holds 10 rows. The result is
    // at least 1, or no rectangle could be formed.
    int rows = ScreenBitmap.Height() * ScreenRows / ScreenHeight;
    return rows < 1 ? 1 : rows;
}

// Takes the dirty cells as maximal rectangles of one cell value each.
std::vector<CellArea> CollectRectangles(int band_rows) {
    std::vector<CellArea> areas;
    int start_row = 0;
    while (DirtyCount > 0) {
        int row = -1, column = -1;
        // The search resumes at the row of the last rectangle. Rows above it have no dirty cells
        // left, but that row may have more to the right.
        for (int r = start_row; r < ScreenRows && row < 0; ++r)
            for (int c = 0; c < ScreenColumns; ++c)
                if (DirtyGrid[r][c] & kCellDirty) {
                    row = r;
                    column = c;
                    break;
                }
        // The count promised dirty cells but the grid has none. Resetting it keeps
        // RefreshScreenIfDue from starting passes for nothing.
        if (row < 0) {
            DirtyCount = 0;
            break;
        }
        // The value includes the dirty bit, so comparing whole values keeps out clean cells as
        // well as cells with other owners.
        uint32_t value = DirtyGrid[row][column];
        int columns = 1;
        while (column + columns < ScreenColumns && DirtyGrid[row][column + columns] == value) ++columns;
        int rows = 1;
        // A rectangle must not be higher than the band, as it has to fit into the bitmap in one
        // piece.
        while (rows < band_rows && row + rows < ScreenRows && row + rows < kGridStride) {
            bool same = true;
            for (int c = column; c < column + columns && same; ++c) same = DirtyGrid[row + rows][c] == value;
            if (!same) break;
            ++rows;
        }
        // Just the dirty bit goes; the owner bits stay valid for later readers of the grid. As
        // this ends before painting starts, cells marked during the pass remain for the next one.
        for (int r = row; r < row + rows; ++r)
            for (int c = column; c < column + columns; ++c) DirtyGrid[r][c] &= ~kCellDirty;
        DirtyCount -= columns * rows;
        if (DirtyCount < 0) DirtyCount = 0;
        areas.push_back({column, row, columns, rows, value});
        start_row = row;
    }
    return areas;
}

void PaintArea(const CellArea& area) {
    ScreenBitmap.ClipPush(CellX(area.column), CellY(area.row), CellX(area.column + area.columns) - 1,
                          CellY(area.row + area.rows) - 1);
    // With more windows than owner bits the bits cannot name every owner, so the desktop and all
    // windows are painted in each rectangle.
    bool everything = WindowList.Count() > kMaxOwnedWindows;
    if ((everything || (area.value & kCellDesktop)) && desktop_painter) {
        desktop_painter(ScreenBitmap, CellX(area.column), CellY(area.row),
                        CellX(area.column + area.columns) - 1, CellY(area.row + area.rows) - 1);
        ++stats.desktop_paints;
    }
    // Painted in list order, so later windows cover earlier ones. Bit n above kCellFirstWindow
    // stands for the window at index n.
    for (int n = 0; n < WindowList.Count(); ++n) {
        if (!everything && (n >= kMaxOwnedWindows || (area.value & (kCellFirstWindow << n)) == 0)) continue;
        Window* window = WindowList.Get(n);
        // Window::Paint takes the area relative to the window's own corner, still in cells.
        window->Paint(area.column - window->left, area.row - window->top, area.columns, area.rows);
        ++stats.window_paints;
    }
    // The pointer goes in last to lie on top, and inside the clip, so a rectangle redraws just its
    // own part of the arrow.
    DrawPointerArrow(ScreenBitmap);
    ScreenBitmap.ClipPop();
    stats.cells_painted += int64_t{area.columns} * area.rows;
    ++stats.rectangles;
}

void FlushArea(DisplayBackend* display, int column, int row, int columns, int rows) {
    if (display == nullptr || !display->IsActive()) return;
    display->Flush(ScreenBitmap, CellX(column), CellY(row), CellX(column + columns) - 1,
                   CellY(row + rows) - 1);
}

// Merges the repainted cells into rectangles and shows them.
void FlushMarked(std::vector<uint8_t>& marked, DisplayBackend* display) {
    // Works on marks without owners, so neighbouring rectangles of different windows can leave in
    // one flush. Each rectangle grows to the right first, then down while the full width is
    // marked.
    for (int row = 0; row < ScreenRows; ++row) {
        for (int column = 0; column < ScreenColumns; ++column) {
            if (!marked[row * kGridStride + column]) continue;
            int columns = 1;
            while (column + columns < ScreenColumns && marked[row * kGridStride + column + columns])
                ++columns;
            int rows = 1;
            while (row + rows < ScreenRows) {
                bool all = true;
                for (int c = column; c < column + columns && all; ++c)
                    all = marked[(row + rows) * kGridStride + c];
                if (!all) break;
                ++rows;
            }
            // Cleared so that the scan does not show these cells again.
            for (int r = row; r < row + rows; ++r)
                for (int c = column; c < column + columns; ++c) marked[r * kGridStride + c] = 0;
            FlushArea(display, column, row, columns, rows);
        }
    }
}

}  // namespace

void SetDesktopPainter(DesktopPainter painter) { desktop_painter = std::move(painter); }

void SetCompositorListeners(CompositorListeners new_listeners) { listeners = std::move(new_listeners); }

CompositorStats& Stats() { return stats; }

// Runs a pass without looking at CompositorRunning, the hold or waiting keys; those tests belong
// to RefreshScreenIfDue.
RefreshResult RefreshScreen() {
    if (busy) return RefreshResult::Skipped;
    busy = true;
    ClearInvalidationMemo();
    int band_rows = BandRows();
    bool band = band_rows < ScreenRows;
    std::vector<CellArea> areas = CollectRectangles(band_rows);

    bool vnc = Options.vnc_server != 0;
    bool exclusive = Options.vnc_exclusive;
    // In exclusive mode no display is used at all, while the listeners still receive the
    // rectangles.
    DisplayBackend* display = exclusive ? nullptr : ActiveDisplay();
    std::vector<uint8_t> marked(kGridStride * kGridStride, 0);
    if (display != nullptr) display->BeginPass(ScreenWidth, ScreenHeight, ScreenBitmap.Depth());

    for (const CellArea& area : areas) {
        // Must come before painting: it makes the top of the band stand for the rectangle's first
        // row.
        if (band) ScreenBitmap.SetRowOrigin(CellY(area.row));
        PaintArea(area);
        if (vnc && listeners.vnc_rectangle)
            listeners.vnc_rectangle(area.column, area.row, area.columns, area.rows);
        if (listeners.panel_rectangle)
            listeners.panel_rectangle(area.column, area.row, area.columns, area.rows);
        if (band) {
            // The band is drawn over by the next rectangle, so it is shown while it still holds this one.
            FlushArea(display, area.column, area.row, area.columns, area.rows);
        } else if (!exclusive) {
            for (int r = area.row; r < area.row + area.rows; ++r)
                std::memset(&marked[r * kGridStride + area.column], 1, area.columns);
        }
    }
    if (!band) FlushMarked(marked, display);

    if (display != nullptr) display->EndPass();
    if (listeners.panel_end_pass) listeners.panel_end_pass();
    ++stats.passes;
    busy = false;
    return RefreshResult::Painted;
}

RefreshResult RefreshScreenIfDue() {
    // The clock is read after these tests have passed, and CurrentTicks is updated even if the
    // hold then stops the pass.
    if (!CompositorRunning || DirtyCount == 0 || InjectedKeysWaiting()) return RefreshResult::Skipped;
    CurrentTicks = GetTicks();
    if (CurrentTicks < RefreshHoldUntil) return RefreshResult::Skipped;
    return RefreshScreen();
}

bool DisplayUpdateProcess(void*) { return RefreshScreenIfDue() == RefreshResult::Painted; }

/*
 * Turns repaint requests in cells or pixels into dirty bits, and keeps the owner bits that decide
 * which requests count. A window's request passes the memo of recent ones, is clipped to the
 * screen and is then marked cell by cell; pixel spans are converted to cells first. Owner bits go
 * stale when a window moves, changes shape or enters or leaves WindowList, so
 * UpdateScreenOwnership has to run before that window's new cells are marked. DirtyCount rises
 * once for a cell that turns dirty, however often it is requested.
 */
#include "ui/window/dirty_grid.h"

#include <algorithm>
#include <array>

#include "ui/screen/screen_geometry.h"
#include "ui/window/window.h"
#include "ui/window/window_skin.h"

uint32_t DirtyGrid[kGridStride][kGridStride];
int DirtyCount = 0;
int64_t RefreshHoldUntil = 0;

namespace {

// The latest distinct requests; a burst of redraws of one thing marks it once.
struct RecentRequest {
    const Window* window;
    int x, y, w, h;
    bool operator==(const RecentRequest&) const = default;
};
std::array<RecentRequest, 3> recent;
int recent_count = 0;
int recent_next = 0;  // the slot the next request overwrites once the memo is full

bool SeenRecently(const RecentRequest& request) {
    for (int i = 0; i < recent_count; ++i)
        if (recent[i] == request) return true;
    return false;
}

// While the memo has room it fills in order; after that the oldest entry goes: with A, B and C
// held, D replaces A and E replaces B.
void Remember(const RecentRequest& request) {
    if (recent_count < static_cast<int>(recent.size())) {
        recent[recent_count++] = request;
        return;
    }
    recent[recent_next] = request;
    recent_next = (recent_next + 1) % static_cast<int>(recent.size());
}

// Clips a cell rectangle to the screen; false when nothing is left.
// API clients give any sizes, so the sums are formed in 64 bits.
bool ClipCells(int& x, int& y, int& w, int& h) {
    // The far edges are taken before x and y are clamped: x = -3 with w = 10 gives x2 = 7, then x
    // = 0 and w = 7.
    int64_t x2 = std::min<int64_t>(int64_t{x} + w, ScreenColumns),
            y2 = std::min<int64_t>(int64_t{y} + h, ScreenRows);
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (x2 <= x || y2 <= y) return false;
    w = static_cast<int>(x2 - x);
    h = static_cast<int>(y2 - y);
    return true;
}

}  // namespace

void ClearInvalidationMemo() {
    recent_count = 0;
    recent_next = 0;
}

void ResetDirtyGrid() {
    for (auto& row : DirtyGrid) std::fill(std::begin(row), std::end(row), kCellDesktop);
    DirtyCount = 0;
    // Otherwise a remembered request would be dropped although its marks have just been wiped.
    ClearInvalidationMemo();
}

void InvalidateCells(Window* window, int x, int y, int w, int h) {
    // Requests wholly off the screen leave here, before they can push a useful entry out of the
    // memo.
    if (int64_t{x} + w <= 0 || x >= ScreenColumns || int64_t{y} + h <= 0 || y >= ScreenRows) return;
    RecentRequest request{window, x, y, w, h};
    if (SeenRecently(request)) return;
    Remember(request);
    if (WindowList.Count() > kMaxOwnedWindows) {
        InvalidateScreenCells(x, y, w, h);
        return;
    }
    if (!ClipCells(x, y, w, h)) return;
    uint32_t owner = kCellDesktop;
    if (window != nullptr) {
        int index = WindowList.IndexOf(window);
        // A window outside the list owns no cells. Its request is in the memo by now, and
        // UpdateScreenOwnership clears that, so the same request can mark once the window is
        // listed.
        if (index < 0) return;
        // Index 0 gives the value 4 and index 29 gives bit 31, the last one in the word.
        owner = kCellFirstWindow << index;
    }
    for (int row = y; row < y + h; ++row) {
        for (int column = x; column < x + w; ++column) {
            uint32_t& cell = DirtyGrid[row][column];
            if ((cell & owner) != 0 && (cell & kCellDirty) == 0) {
                cell |= kCellDirty;
                ++DirtyCount;
            }
        }
    }
}

void InvalidateScreenCells(int x, int y, int w, int h) {
    if (!ClipCells(x, y, w, h)) return;
    for (int row = y; row < y + h; ++row) {
        for (int column = x; column < x + w; ++column) {
            uint32_t& cell = DirtyGrid[row][column];
            if ((cell & kCellDirty) == 0) {
                cell |= kCellDirty;
                ++DirtyCount;
            }
        }
    }
    // The whole screen is dirty now, so the count is known; setting it also drops counted cells
    // that lie beyond a screen that has become smaller.
    if (w == ScreenColumns && h == ScreenRows) DirtyCount = ScreenColumns * ScreenRows;
}

namespace {

// The cells that cover an inclusive pixel span; a span that ends before it starts covers none.
void PixelsToCells(int x1, int y1, int x2, int y2, int& x, int& y, int& w, int& h) {
    x = PixelColumn(x1);
    y = PixelRow(y1);
    w = x2 < x1 ? 0 : PixelColumn(x2) - x + 1;
    h = y2 < y1 ? 0 : PixelRow(y2) - y + 1;
}

}  // namespace

void InvalidateScreenPixels(int x1, int y1, int x2, int y2) {
    int x, y, w, h;
    PixelsToCells(x1, y1, x2, y2, x, y, w, h);
    if (w > 0 && h > 0) InvalidateScreenCells(x, y, w, h);
}

void InvalidateWindowPixels(Window* window, int x1, int y1, int x2, int y2) {
    int x, y, w, h;
    PixelsToCells(x1, y1, x2, y2, x, y, w, h);
    if (w > 0 && h > 0) InvalidateCells(window, x, y, w, h);
}

// Works from the bottom window to the top one: an opaque cell replaces the owners below it, a
// translucent one joins them. Dirty bits and DirtyCount are kept.
void UpdateScreenOwnership() {
    ClearInvalidationMemo();
    for (auto& row : DirtyGrid)
        for (uint32_t& cell : row) cell = (cell & kCellDirty) | kCellDesktop;
    if (WindowList.Count() > kMaxOwnedWindows) return;
    WindowSkin* skin = ActiveWindowSkin();
    uint32_t bit = kCellFirstWindow;
    for (int i = 0; i < WindowList.Count(); ++i, bit <<= 1) {
        Window* window = WindowList.Get(i);
        if (!window->map_valid) window->BuildCellMap();
        int x = window->left, y = window->top, w = window->FrameColumns(), h = window->FrameRows();
        if (!ClipCells(x, y, w, h)) continue;
        for (int row = y; row < y + h; ++row) {
            for (int column = x; column < x + w; ++column) {
                int code = window->CellCode(column - window->left, row - window->top);
                // Frame tiles are reduced to 0 for opaque and 1 for translucent; without a skin
                // they all count as opaque.
                if (code <= kCellFrameTileLast)
                    code = skin != nullptr && skin->IsTileTranslucent(code) ? 1 : 0;
                uint32_t& cell = DirtyGrid[row][column];
                if (code == 0 || code == kCellOpaqueComponent)
                    cell = (cell & kCellDirty) | bit;
                else if (code != kCellOutside)
                    cell |= bit;
            }
        }
    }
}

void RecomputeAllWindows() {
    for (int i = 0; i < WindowList.Count(); ++i) {
        Window* window = WindowList.Get(i);
        window->UpdateRects();
        // The map is rebuilt by the next UpdateScreenOwnership, not here.
        window->map_valid = false;
    }
    InvalidateScreenCells(0, 0, ScreenColumns, ScreenRows);
}

bool IsRefreshPending() { return DirtyCount != 0; }

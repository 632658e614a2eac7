#pragma once
// The dirty grid: one word per screen cell saying whether the cell must be repainted and who is
// drawn in it. Code that changes what a window, a component or the desktop shows marks cells here;
// the compositor (compositor.h) repaints exactly the dirty cells on its next pass.
#include <cstdint>

class Window;

// Bits of a cell: dirty, drawn by the desktop, drawn by window n of WindowList (bit 2 + n).
enum DirtyCellBits : uint32_t {
    kCellDirty = 1,
    kCellDesktop = 2,
    kCellFirstWindow = 4,
};
// The compositor tells at most this many windows apart; with more it paints everything below.
inline constexpr int kMaxOwnedWindows = 30;
inline constexpr int kGridStride = 80;

// [row][column], 80 entries a row whatever the screen's column count.
extern uint32_t DirtyGrid[kGridStride][kGridStride];
// Cells marked and not yet painted.
extern int DirtyCount;
// Ticks before which the periodic refresh does not run (a drawing API client holds it).
extern int64_t RefreshHoldUntil;

// Marks the cells of a screen cell rectangle dirty for one owner (a window, or the desktop when
// null). Only cells where the owner is drawn count; a repeat of a recent request is dropped.
void InvalidateCells(Window* window, int x, int y, int w, int h);
// Marks every cell of the rectangle dirty whatever its owners.
void InvalidateScreenCells(int x, int y, int w, int h);
// Inclusive pixel rectangles, converted to the covering cells.
void InvalidateScreenPixels(int x1, int y1, int x2, int y2);
void InvalidateWindowPixels(Window* window, int x1, int y1, int x2, int y2);
// Recomputes the owner bits of every cell from WindowList and the windows' cell maps.
void UpdateScreenOwnership();
// After a change of screen mode or skin: every listed window's rectangles and cell map anew, and the
// whole screen dirty.
void RecomputeAllWindows();
bool IsRefreshPending();
// Every cell owned by the desktop alone and nothing dirty (the state at desktop start-up).
void ResetDirtyGrid();
// Forgets the recent requests, so that the next identical request marks again.
void ClearInvalidationMemo();

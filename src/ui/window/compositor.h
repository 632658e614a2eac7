#pragma once
// The compositor: repaints the dirty cells of the grid into ScreenBitmap, in maximal rectangles of
// one owner set each, and hands every repainted rectangle to the remote viewers and the display.
// A cell's owner bits keep hidden windows from being drawn. It runs from the "Display Update" idle
// process, from every wait for the user and on request; it never runs nested.
#include <cstdint>
#include <functional>

class Bitmap;

enum class RefreshResult {
    Painted,
    Skipped,  // a pass was already running, nothing was due, or the graphics are down
};

// One compositor pass.
RefreshResult RefreshScreen();
// A pass when the graphics are up, cells are dirty, no injected keys wait and the hold has passed.
RefreshResult RefreshScreenIfDue();
// The "Display Update" idle process: true when it painted.
bool DisplayUpdateProcess(void* context);

// Set while the graphics run; until then nothing is painted.
extern bool CompositorRunning;

// Paints the desktop (and the toolbar) into the screen inside the clip, for the pixel rectangle.
using DesktopPainter = std::function<void(Bitmap& screen, int x1, int y1, int x2, int y2)>;
void SetDesktopPainter(DesktopPainter painter);

// What the servers above the toolkit take from each pass: the VNC server and the remote panel get
// every repainted rectangle (cells), and the panel the end of each pass.
struct CompositorListeners {
    std::function<void(int column, int row, int columns, int rows)> vnc_rectangle;
    std::function<void(int column, int row, int columns, int rows)> panel_rectangle;
    std::function<void()> panel_end_pass;
};
void SetCompositorListeners(CompositorListeners listeners);

// Counters of the work done, for measurements.
struct CompositorStats {
    int64_t passes = 0;
    int64_t rectangles = 0;
    int64_t cells_painted = 0;
    int64_t window_paints = 0;
    int64_t desktop_paints = 0;
};
CompositorStats& Stats();

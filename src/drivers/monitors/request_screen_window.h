#pragma once
// The order monitor's window: one per terminal, showing the active requests of the monitor that
// last asked to be shown as boxes in two to four columns and several pages. Touch selects a box;
// the buttons and keys bump, restore, select and turn pages. The layout is a plain function, so
// that paging runs without a window.
#include <vector>

class RequestScreen;

// Where the boxes of one page lie: positions are tenths of a grid row, counted on from one column
// into the next (600 to a column).
struct MonitorBoxPart {
    int request = 0;  // index in the active list
    int column = 0;
    int top = 0;  // units within the column
    int bottom = 0;
    bool header = false;
    int first_line = 0;  // lines of the request drawn in this part
    int line_count = 0;
};
struct MonitorLayout {
    int columns = 3;
    int line_units = 30;
    int page_count = 1;
    int first = 1000000;  // first and last request of the current page
    int last = -1;
    std::vector<MonitorBoxPart> parts;  // of the current page
};
// Lays out requests with these line counts; the page is clamped to the pages there are.
MonitorLayout LayOutRequests(const std::vector<int>& line_counts, int columns, int font_size, int cell_height,
                             int page);
// The setting as used: columns 2..4, font 0..2.
int MonitorColumns(int setting);
int MonitorFontSize(int setting);

// Shows the monitor in the window, or, when no window is open, opens one for it at the next idle
// moment. Called after every change of a monitor.
void ShowRequestMonitor(RequestScreen& monitor);
// The monitor stops being shown (it closes): the window closes, a pending opening is dropped.
void ForgetRequestMonitor(RequestScreen& monitor);
// Redraws the window when it shows this monitor (the ages of its boxes move on).
void RedrawRequestMonitor(RequestScreen& monitor);
// Whether a monitor window is open on this terminal.
bool IsRequestMonitorOpen();

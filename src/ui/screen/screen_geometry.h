#pragma once
// The cell grid on which every window and component is laid out, and the display modes it comes
// from. ChooseDisplayMode sets it; every cell-to-pixel conversion of the toolkit goes through the
// helpers below, which multiply first and divide last so that rounding spreads over the screen.
#include <cstdint>
#include <optional>

// One row of the fixed mode table: size in pixels and the frame margins the components use.
struct DisplayMode {
    int width;
    int height;
    int small_margin_x;
    int small_margin_y;
    int large_margin_x;
    int large_margin_y;
};

inline constexpr int kDisplayModeCount = 7;
inline constexpr DisplayMode kDisplayModes[kDisplayModeCount] = {
    {640, 480, 3, 3, 5, 5}, {800, 600, 5, 5, 7, 7}, {320, 240, 1, 1, 2, 2},  {960, 720, 6, 6, 8, 8},
    {800, 480, 5, 3, 7, 5}, {960, 600, 6, 5, 8, 7}, {1360, 720, 6, 6, 8, 8},
};
// The 320 x 240 mode, in which several kinds draw less.
inline constexpr int kTinyDisplayMode = 2;

// The grid never has more than 80 cells along either side.
inline constexpr int kMaxGridCells = 80;

// Screen size in pixels (turned when "TILT90" is set), the grid and the work area left of (or, when
// turned, above) the toolbar.
extern int ScreenWidth;
extern int ScreenHeight;
extern int ScreenColumns;
extern int ScreenRows;
extern int WorkColumns;
extern int WorkRows;
extern int CellWidth;
extern int CellHeight;
// The row of the mode table in use (its values, also for a computed best-fit mode), the index asked
// for (-1 automatic), and the orientation flags.
extern DisplayMode CurrentDisplayMode;
extern int DisplayModeIndex;
extern bool ScreenTurned;
extern bool ScreenUpsideDown;
extern int ScreenNumber;

// First pixel of cell column c / row r; the last pixel of a cell is the next cell's first minus 1.
inline int CellX(int column) { return static_cast<int>(int64_t{column} * ScreenWidth / ScreenColumns); }
inline int CellY(int row) { return static_cast<int>(int64_t{row} * ScreenHeight / ScreenRows); }
// The cell column / row that holds pixel x / y.
inline int PixelColumn(int x) { return static_cast<int>(int64_t{x} * ScreenColumns / ScreenWidth); }
inline int PixelRow(int y) { return static_cast<int>(int64_t{y} * ScreenRows / ScreenHeight); }
inline bool IsOnScreen(int x, int y) { return x >= 0 && y >= 0 && x < ScreenWidth && y < ScreenHeight; }

// Sets the pixel size and the grid for a mode: width x height as the mode gives it, exchanged and
// gridded 60 x 80 when turned.
void SetScreenGeometry(const DisplayMode& mode, bool turned);

// Where the automatic choice looks: the display's size, and the two settings it obeys.
struct DisplayModeRequest {
    int display_width = 0;
    int display_height = 0;
    bool best_fit = false;  // setting "BestFit"
};
// The mode for an index: rows 0-6 as they stand; -1 the exact row for the display, else the row that
// fits leaving the least area (row 0 when none fits), or with best fit a mode computed from the
// display size. Logs each choice.
DisplayMode PickDisplayMode(int index, const DisplayModeRequest& request);
// A "RES860" value as an index: 0..6 stand, anything else is automatic (-1).
int NormalizeModeIndex(int value);

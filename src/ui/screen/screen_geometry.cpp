/*
 * Keeps the screen size, cell grid and orientation as globals, and turns a mode index and a
 * display size into one mode. Picking a mode changes none of the globals; SetScreenGeometry writes
 * size and grid together, so the header's conversions see a matching set.
 */
#include "ui/screen/screen_geometry.h"

#include "foundation/log/log.h"

int ScreenWidth = 640;
int ScreenHeight = 480;
int ScreenColumns = 80;
int ScreenRows = 60;
int WorkColumns = 65;
int WorkRows = 60;
int CellWidth = 8;
int CellHeight = 8;
DisplayMode CurrentDisplayMode = kDisplayModes[0];
int DisplayModeIndex = -1;
bool ScreenTurned = false;
bool ScreenUpsideDown = false;
int ScreenNumber = 0;

void SetScreenGeometry(const DisplayMode& mode, bool turned) {
    CurrentDisplayMode = mode;
    ScreenTurned = turned;
    ScreenWidth = turned ? mode.height : mode.width;
    ScreenHeight = turned ? mode.width : mode.height;
    ScreenColumns = turned ? 60 : 80;
    ScreenRows = turned ? 80 : 60;
    WorkColumns = turned ? 60 : 65;
    WorkRows = turned ? 66 : 60;
    // Table and best-fit sizes are multiples of 80 x 60, so both divisions come out whole in
    // either orientation: 800 x 480 turned gives 480 / 60 = 8 and 800 / 80 = 10.
    CellWidth = ScreenWidth / ScreenColumns;
    CellHeight = ScreenHeight / ScreenRows;
}

int NormalizeModeIndex(int value) { return value >= 0 && value < kDisplayModeCount ? value : -1; }

namespace {

// Cell sizes are rounded to the nearest pixel and the margins follow from them: 1280 x 1024 gives
// c = 16 and r = 17, so 1280 x 1020 with margins 8, 9, 11 and 12.
DisplayMode BestFitMode(int width, int height) {
    int c = (width + 40) / 80;
    int r = (height + 30) / 60;
    return {80 * c,
            60 * r,
            (480 * c + 480) / 960,
            (300 * r + 300) / 600,
            (80 * c + 60) / 120,
            (420 * r + 300) / 600};
}

}  // namespace

DisplayMode PickDisplayMode(int index, const DisplayModeRequest& request) {
    if (index >= 0 && index < kDisplayModeCount) {
        const DisplayMode& mode = kDisplayModes[index];
        Log(LogCategory::Debug, 3, "Resolution mode: %d width: %d height: %d", index, mode.width,
            mode.height);
        return mode;
    }
    int width = request.display_width, height = request.display_height;
    Log(LogCategory::Debug, 3, "Finding best resolution mode for width: %d height: %d", width, height);
    // An exact match returns before best fit is looked at, so such a display keeps the table's
    // margins.
    for (int i = 0; i < kDisplayModeCount; ++i) {
        if (kDisplayModes[i].width == width && kDisplayModes[i].height == height) {
            Log(LogCategory::Debug, 3, "Resolution mode: %d width: %d height: %d", i, width, height);
            return kDisplayModes[i];
        }
    }
    int best = 0;
    // -1 means no row has fitted yet. At 1024 x 768 row 3 wins, leaving 786432 - 691200 = 95232
    // pixels.
    int64_t best_left = -1;
    for (int i = 0; i < kDisplayModeCount; ++i) {
        const DisplayMode& mode = kDisplayModes[i];
        if (mode.width > width || mode.height > height) continue;
        int64_t left = int64_t{width} * height - int64_t{mode.width} * mode.height;
        if (best_left < 0 || left < best_left) {
            best = i;
            best_left = left;
        }
    }
    Log(LogCategory::Debug, 3, "Best resolution mode detected : %d", best);
    // A display too small for one pixel a cell keeps the table row, so no cell is 0 pixels wide.
    if (request.best_fit && width >= 40 && height >= 30) {
        DisplayMode mode = BestFitMode(width, height);
        Log(LogCategory::Debug, 3, "Resolution mode [best fit]: %d width: %d height: %d", best, mode.width,
            mode.height);
        return mode;
    }
    const DisplayMode& mode = kDisplayModes[best];
    Log(LogCategory::Debug, 3, "Resolution mode: %d width: %d height: %d", best, mode.width, mode.height);
    return mode;
}

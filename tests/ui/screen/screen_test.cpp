// The display-mode choice, the screen buffer the start-up makes and the status LEDs.
#include "ui/screen/screen.h"

#include <gtest/gtest.h>

#include "foundation/lifecycle/program_options.h"
#include "foundation/settings/program_settings.h"
#include "ui/input/pointer.h"
#include "ui/screen/display_backend.h"
#include "ui/screen/memory_display.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/compositor.h"
#include "ui/window/dirty_grid.h"

namespace {

// Follows the screen from the choice of a display mode through the grid geometry and the start on
// a display backend to the first repaint, and checks the status LEDs besides. PickDisplayMode
// chooses a size, SetScreenGeometry turns it into columns, rows and cells, and StartScreen makes
// ScreenBitmap and marks the grid dirty for RefreshScreenIfDue to paint. The geometry, the bitmap
// and the dirty grid are global, as are the options and settings that steer them, so changes have
// to be undone between tests.
TEST(DisplayModeTest, AutomaticChoiceFitsTheDisplay) {
    // The best fit for 1024 x 768 is made of whole cells, 80 * 13 = 1040 by 60 * 13 = 780, and so
    // may exceed the display slightly.
    struct Case {
        int width, height;
        bool best_fit;
        DisplayMode want;
    } cases[] = {
        {800, 600, false, kDisplayModes[1]},
        {1024, 768, false, kDisplayModes[3]},
        {1024, 768, true, {1040, 780, 7, 7, 9, 9}},
        {1366, 768, false, kDisplayModes[6]},
        {800, 500, false, kDisplayModes[4]},
        {200, 100, false, kDisplayModes[0]},  // smaller than every mode
        {20, 10, true, kDisplayModes[0]},     // too small for a best fit too
    };
    for (const Case& c : cases) {
        DisplayMode mode = PickDisplayMode(-1, {c.width, c.height, c.best_fit});
        EXPECT_EQ(mode.width, c.want.width) << c.width << "x" << c.height;
        EXPECT_EQ(mode.height, c.want.height) << c.width << "x" << c.height;
        EXPECT_EQ(mode.small_margin_x, c.want.small_margin_x);
        EXPECT_EQ(mode.large_margin_y, c.want.large_margin_y);
    }
    // An explicit index wins over both the display size and the best fit; -1 asks for the
    // automatic choice, and an index outside the table falls back to it.
    EXPECT_EQ(PickDisplayMode(2, {1024, 768, true}).width, 320);
    EXPECT_EQ(NormalizeModeIndex(7), -1);
    EXPECT_EQ(NormalizeModeIndex(-5), -1);
    EXPECT_EQ(NormalizeModeIndex(6), 6);
}

TEST(DisplayModeTest, TurnedGeometryExchangesTheSides) {
    SetScreenGeometry(kDisplayModes[1], true);
    EXPECT_EQ(ScreenWidth, 600);
    EXPECT_EQ(ScreenHeight, 800);
    EXPECT_EQ(ScreenColumns, 60);
    // Turned, the grid is 60 x 80, so the cells stay square: 600 / 60 and 800 / 80 are both 10.
    EXPECT_EQ(ScreenRows, 80);
    EXPECT_EQ(WorkRows, 66);
    EXPECT_EQ(CellWidth, 10);
    EXPECT_EQ(CellHeight, 10);
    SetScreenGeometry(kDisplayModes[6], false);
    EXPECT_EQ(CellWidth, 17);
    EXPECT_EQ(CellX(79), 79 * 1360 / 80);
    // The last pixel still falls in the last column: 1359 / 17 is 79, rounded down.
    EXPECT_EQ(PixelColumn(1359), 79);
    SetScreenGeometry(kDisplayModes[1], false);
}

class ScreenStartTest : public ::testing::Test {
  protected:
    void TearDown() override {
        ShutdownGraphics();
        SetDisplayBackend(nullptr);
        ProgramSettings.SetInt(0, "LOWMEMORY");
        Options.vnc_exclusive = false;
        Options.vnc_server = 0;
        SetScreenGeometry(kDisplayModes[1], false);
    }
    // Starts the screen on a memory display of 1024 x 768.
    void Start(std::unique_ptr<DisplayBackend> display, int mode = -1) {
        // Taken before the move, which empties the unique_ptr; display_ only observes and does not
        // own the display.
        display_ = display.get();
        SetDisplayBackend(std::move(display));
        ASSERT_TRUE(StartScreen(0, mode));
    }
    DisplayBackend* display_ = nullptr;
};

class FramebufferLike : public MemoryDisplay {
  public:
    using MemoryDisplay::MemoryDisplay;
    bool ShowsBands() const override { return true; }
};

TEST_F(ScreenStartTest, StartsOnTheBestModeAndMarksTheWholeGrid) {
    Start(std::make_unique<MemoryDisplay>(1024, 768, 4));
    EXPECT_EQ(ScreenWidth, 960);
    EXPECT_EQ(ScreenHeight, 720);
    EXPECT_EQ(ScreenBitmap.Width(), 960);
    EXPECT_EQ(ScreenBitmap.Height(), 720);
    EXPECT_EQ(ScreenBitmap.Depth(), 4);
    EXPECT_EQ(DirtyCount, 80 * 60);
    EXPECT_TRUE(CompositorRunning);
    EXPECT_EQ(RefreshScreenIfDue(), RefreshResult::Painted);
    EXPECT_GT(static_cast<MemoryDisplay*>(display_)->FlushCount(), 0);
}

// A band buffer needs three things at once: LOWMEMORY, a display that shows bands and no remote
// server. The first start has them all and gets 100 rows instead of 600; each later one lacks just
// one of them, and the whole height returns.
TEST_F(ScreenStartTest, OnlyAFramebufferNobodyElseReadsGetsABandBuffer) {
    ProgramSettings.SetInt(1, "LOWMEMORY");
    Start(std::make_unique<FramebufferLike>(800, 600, 2), 1);
    EXPECT_EQ(ScreenBitmap.Width(), 800);
    EXPECT_EQ(ScreenBitmap.Height(), 100);
    ShutdownGraphics();

    Start(std::make_unique<MemoryDisplay>(800, 600, 2), 1);
    EXPECT_EQ(ScreenBitmap.Height(), 600) << "another display reads the buffer later";
    ShutdownGraphics();

    Options.vnc_server = 1;
    Start(std::make_unique<FramebufferLike>(800, 600, 2), 1);
    EXPECT_EQ(ScreenBitmap.Height(), 600) << "the remote viewers read the buffer";
}

// StartScreen succeeds with no backend installed by providing a display of its own, here with a
// screen 800 wide.
TEST_F(ScreenStartTest, WithoutADisplayTheScreenIsDrawnInMemory) {
    SetDisplayBackend(nullptr);
    ASSERT_TRUE(StartScreen(0, -1));
    ASSERT_NE(ActiveDisplay(), nullptr);
    EXPECT_EQ(ScreenWidth, 800);
    EXPECT_EQ(RefreshScreenIfDue(), RefreshResult::Painted);
}

TEST_F(ScreenStartTest, OnlyRemoteViewersMeans800By600) {
    Options.vnc_exclusive = true;
    Start(std::make_unique<MemoryDisplay>(1360, 720, 4));
    EXPECT_EQ(ScreenWidth, 800);
    EXPECT_EQ(ScreenHeight, 600);
}

TEST_F(ScreenStartTest, ReconfiguringToATurnedScreenRelaysTheGrid) {
    Start(std::make_unique<MemoryDisplay>(800, 600, 4), 1);
    ReconfigureScreen(1, 0, false, true);
    EXPECT_EQ(ScreenWidth, 600);
    EXPECT_EQ(ScreenColumns, 60);
    EXPECT_EQ(ScreenBitmap.Width(), 600);
    EXPECT_EQ(ScreenBitmap.Height(), 800);
    int dirty = DirtyCount;
    ReconfigureScreen(1, 0, false, true);  // unchanged: nothing happens
    EXPECT_EQ(DirtyCount, dirty);
}

// A monitor of a fixed size, whatever mode the program sets on it.
class Monitor : public MemoryDisplay {
  public:
    Monitor(int width, int height) : MemoryDisplay(width, height, 4), width_(width), height_(height) {}
    // Answers with the size from the constructor, so setting a mode cannot change what the program
    // measures.
    DisplaySize Size() const override { return {width_, height_}; }

  private:
    int width_, height_;
};

TEST_F(ScreenStartTest, APortraitScreenFillsADisplayThatIsTallerThanWide) {
    // A monitor on its side (800 x 600): the portrait screen is turned onto it, and so are touches.
    // A display that is itself portrait (600 x 800) takes the screen as it stands, at its full size.
    struct Case {
        int width, height;
        bool touches_turned;
    };
    for (const Case& c : {Case{800, 600, true}, Case{600, 800, false}}) {
        Start(std::make_unique<Monitor>(c.width, c.height));
        ReconfigureScreen(-1, 0, false, true);
        EXPECT_EQ(ScreenWidth, 600) << c.width;
        EXPECT_EQ(ScreenHeight, 800) << c.width;
        EXPECT_EQ(CellWidth, 10) << c.width;
        EXPECT_EQ(Pointer().screen.tilt90, c.touches_turned) << c.width;
        // The second case has to start from an unturned screen, not from what the first one left.
        ShutdownGraphics();
        SetScreenGeometry(kDisplayModes[1], false);
    }
}

TEST(ConsoleLedTest, BlinkingTwiceRestoresAndChangesMarkTheLedCells) {
    SetScreenGeometry(kDisplayModes[1], false);
    ResetDirtyGrid();
    EXPECT_TRUE(SetConsoleLed(1, 2));
    EXPECT_FALSE(SetConsoleLed(1, 2));
    EXPECT_GT(DirtyCount, 0);
    // Row 54, from pixel 544 at 10 pixels a cell; the factor 600 / 600 is the scale at this height
    // and leaves 544 as it is.
    EXPECT_TRUE(DirtyGrid[PixelRow((531 + 13) * 600 / 600)][72] & kCellDirty);
    BlinkConsoleLed(1);
    // A blink takes 2 to 3; LED 0 shows below that a second one undoes the first.
    EXPECT_EQ(ConsoleLed(1), 3);
    SetConsoleLed(0, 0);
    BlinkConsoleLed(0);
    BlinkConsoleLed(0);
    EXPECT_EQ(ConsoleLed(0), 0);
    SetConsoleLed(1, 0);
    ResetDirtyGrid();
}

}  // namespace

// Owner bits, the recent-request memo and what a pass repaints.
#include "ui/window/dirty_grid.h"

#include "window_fixture.h"

namespace {

class DirtyGridTest : public WindowFixture {
  protected:
    // Reads the flags in the grid itself, so a pass that reset DirtyCount but left flags behind
    // would be noticed.
    int DirtyCells() const {
        int count = 0;
        for (int r = 0; r < ScreenRows; ++r)
            for (int c = 0; c < ScreenColumns; ++c) count += DirtyGrid[r][c] & kCellDirty;
        return count;
    }
};

// A skin whose frames are translucent at the title (row 0) and outside the shape at the corners.
class ShapedSkin : public WindowSkin {
  public:
    // Column 0 of row 0 is outside the shape. The rest of row 0 gets tile (1, 0), the translucent
    // one, and the rows below get opaque tiles.
    FrameTile FrameShape(const Window& window, int x, int y) const override {
        if (x == 0 && y == 0) return {1, 0, 0};
        return {2, x == 0 ? 0 : 1, y == 0 ? 0 : 1};
    }
    bool IsTileTranslucent(int code) const override { return code == 1; }  // tile (1, 0): the title
    bool PaintsFrames() const override { return false; }
    void PaintFrame(Window&) override {}
    bool PaintsInactive() const override { return false; }
    void PaintInactive(Window&) override {}
};

// With its frame, upper covers columns 0 to 41 and rows 0 to 43, and lower only columns 5 to 26
// and rows 5 to 28, so no cell of lower can be seen.
TEST_F(DirtyGridTest, ACoveredWindowMarksNothingAndTheUpperOneOnlyItself) {
    Window lower(5, 5, 20, 20, "lower");
    Window upper(0, 0, 40, 40, "upper");
    lower.show(true);
    upper.show(true);
    (void)RefreshScreen();
    ASSERT_EQ(DirtyCount, 0);
    lower.Invalidate();
    EXPECT_EQ(DirtyCount, 0);
    EXPECT_EQ(DirtyCells(), 0);

    Stats() = {};
    InvalidateCells(&upper, 10, 10, 4, 4);
    EXPECT_EQ(DirtyCount, 16);
    (void)RefreshScreen();
    EXPECT_EQ(Stats().window_paints, 1);
    EXPECT_EQ(Stats().desktop_paints, 0);
    EXPECT_EQ(Stats().cells_painted, 16);
}

TEST_F(DirtyGridTest, TranslucentFrameTilesShowTheDesktopBelow) {
    ShapedSkin skin;
    SetWindowSkin(&skin);
    Window window(10, 10, 20, 20, "shaped");
    window.show(true);
    uint32_t window_bit = kCellFirstWindow;
    // The grid is indexed by row and then column, while InvalidateScreenCells takes the column
    // first. The dirty flag is masked out because show has just marked these cells.
    EXPECT_EQ(DirtyGrid[10][10] & ~kCellDirty, kCellDesktop);               // outside the shape
    EXPECT_EQ(DirtyGrid[10][12] & ~kCellDirty, kCellDesktop | window_bit);  // translucent title
    EXPECT_EQ(DirtyGrid[12][12] & ~kCellDirty, window_bit);                 // opaque
    (void)RefreshScreen();
    Stats() = {};
    InvalidateScreenCells(12, 10, 1, 1);
    (void)RefreshScreen();
    // One cell needs both painters: the desktop below and the translucent title over it.
    EXPECT_EQ(Stats().desktop_paints, 1);
    EXPECT_EQ(Stats().window_paints, 1);
}

TEST_F(DirtyGridTest, MoreThanThirtyWindowsRepaintEverythingBelow) {
    std::vector<std::unique_ptr<Window>> windows;
    for (int i = 0; i < 31; ++i) {
        windows.push_back(std::make_unique<Window>(i, i, 10, 10, "many"));
        windows.back()->show(true);
    }
    (void)RefreshScreen();
    Stats() = {};
    // The rectangle lies outside window 0, which ends at column 11 and row 13. Still all 31
    // windows and the desktop are painted, since the owner bits no longer suffice to leave one
    // out.
    InvalidateCells(windows[0].get(), 40, 40, 2, 2);
    EXPECT_EQ(DirtyCount, 4);
    (void)RefreshScreen();
    EXPECT_EQ(Stats().desktop_paints, 1);
    EXPECT_EQ(Stats().window_paints, 31);
}

TEST_F(DirtyGridTest, RepeatedRequestsAreDroppedUntilTheMemoForgetsThem) {
    InvalidateCells(nullptr, 0, 0, 2, 2);
    EXPECT_EQ(DirtyCount, 4);
    // Clearing the cells by hand shows whether a request marks again.
    auto clean = [] {
        for (auto& row : DirtyGrid)
            for (uint32_t& cell : row) cell &= ~kCellDirty;
        DirtyCount = 0;
    };
    // This resets the grid but not the memo, so a repeat that marks nothing was dropped by the
    // memo.
    clean();
    InvalidateCells(nullptr, 0, 0, 2, 2);
    EXPECT_EQ(DirtyCount, 0) << "a repeat is dropped";
    InvalidateCells(nullptr, 10, 0, 1, 1);
    InvalidateCells(nullptr, 20, 0, 1, 1);
    InvalidateCells(nullptr, 30, 0, 1, 1);  // the fourth pushes the first out
    clean();
    InvalidateCells(nullptr, 30, 0, 1, 1);
    EXPECT_EQ(DirtyCount, 0);
    // The memo holds three requests. Those at columns 10, 20 and 30 have displaced this one, so it
    // marks its four cells again.
    InvalidateCells(nullptr, 0, 0, 2, 2);
    EXPECT_EQ(DirtyCount, 4);
}

TEST_F(DirtyGridTest, RectanglesOffTheScreenAndPixelSpansAreClipped) {
    InvalidateCells(nullptr, -5, -5, 5, 5);
    InvalidateCells(nullptr, 80, 0, 5, 5);
    EXPECT_EQ(DirtyCount, 0);
    // Only columns 78 and 79 and rows 58 and 59 are on the screen, which makes 4 cells.
    InvalidateScreenCells(78, 58, 10, 10);
    EXPECT_EQ(DirtyCount, 4);
    InvalidateScreenPixels(0, 0, 15, 9);  // columns 0-1, row 0
    EXPECT_EQ(DirtyCount, 6);
    InvalidateScreenPixels(20, 20, 10, 10);  // ends before it starts
    EXPECT_EQ(DirtyCount, 6);
    InvalidateScreenCells(0, 0, 80, 60);
    // The six cells marked before are not counted twice.
    EXPECT_EQ(DirtyCount, 80 * 60);
    EXPECT_EQ(RefreshScreen(), RefreshResult::Painted);
    EXPECT_EQ(DirtyCount, 0);
    EXPECT_EQ(DirtyCells(), 0);
}

}  // namespace

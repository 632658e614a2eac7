// The window record: placement rules, focus, layers and the cell map.
#include "ui/window/window.h"

#include "window_fixture.h"

namespace {

// Tests keep windows and boxes as locals, declaring each window before its boxes. Locals die in
// reverse order, so a box still attached can detach itself while its window exists, and both are
// gone before TearDown walks the window list.
class WindowTest : public WindowFixture {};

TEST_F(WindowTest, SetSizeKeepsTheWindowWithinTheWorkColumns) {
    struct Case {
        int left, top, width, height, new_width, new_height, want_left, want_top;
    } cases[] = {
        {5, 2, 10, 10, 70, 10, 0, 2},      // wider than 65 columns: flush left
        {50, 2, 10, 10, 20, 10, 43, 2},    // would pass column 63
        {10, 40, 10, 10, 10, 30, 10, 26},  // bottom kept at row 56
        {10, 0, 10, 10, 10, 60, 10, 0},    // taller than 56 rows: top stays 0
    };
    for (const Case& c : cases) {
        // A fresh window per case, so no clamped position carries over. In the second case 50 + 20
        // would end at column 70, so left drops to 43 and 43 + 20 = 63.
        Window window(c.left, c.top, c.width, c.height, "size");
        window.SetSize(c.new_width, c.new_height);
        EXPECT_EQ(window.left, c.want_left) << c.new_width;
        EXPECT_EQ(window.top, c.want_top) << c.new_height;
        // The cell map has to hold the whole frame after growth; it is the product that counts
        // here, not each side.
        EXPECT_GE(window.map_width * window.map_height, window.FrameColumns() * window.FrameRows());
    }
}

TEST_F(WindowTest, MoveToKeepsPartOnScreenUnlessForced) {
    Window window(10, 10, 30, 20, "move");
    window.MoveTo(-100, -100, false);
    // The frame is 30 + 2 = 32 columns wide, so left = -20 leaves 12 of them on screen. The top
    // stops at 0 instead of going negative.
    EXPECT_EQ(window.left, -20);
    EXPECT_EQ(window.top, 0);
    window.MoveTo(200, 200, false);
    EXPECT_EQ(window.left, ScreenColumns - 12);
    EXPECT_EQ(window.top, ScreenRows - 6);
    window.MoveTo(-100, -100, true);
    EXPECT_EQ(window.left, -100);
    EXPECT_EQ(window.top, -100);
    // Rectangles follow: the frame starts at the cell's first pixel.
    window.MoveTo(3, 4, true);
    EXPECT_EQ(window.frame.x1, 30);
    EXPECT_EQ(window.frame.y2, CellY(4 + 20 + 4) - 1);
    // The client area starts one column and three rows inside the frame: column 3 + 1 gives x 40,
    // row 4 + 3 gives y 70.
    EXPECT_EQ(window.client.x1, 40);
    EXPECT_EQ(window.client.y1, 70);
}

TEST_F(WindowTest, SizesAndPositionsFromApiClientsAreBounded) {
    Window window(10, 10, 20, 20, "bounded");
    window.show(true);
    window.SetSize(1 << 30, -5);
    EXPECT_EQ(window.width, Window::kMaxCells);
    EXPECT_EQ(window.height, 0);
    window.MoveTo(INT32_MAX, INT32_MIN, true);
    // Forcing a move lifts the on-screen rule but not this bound, which keeps later sums of
    // position and size small.
    EXPECT_EQ(window.left, Window::kMaxOffset);
    // Start plus width here is beyond the range of int, so the request has to be bounded before
    // the two are added.
    InvalidateCells(&window, INT32_MAX, 0, INT32_MAX, 2);
    InvalidateCells(&window, -5, -5, INT32_MAX, INT32_MAX);
    EXPECT_EQ(RefreshScreen(), RefreshResult::Painted);
}

TEST_F(WindowTest, PortraitWindowsAreAdaptedToTheNarrowWorkArea) {
    // Replaces the screen made by SetUp. It must come before the windows, because their
    // constructors already adapt the position to the geometry.
    SetUpScreen(true);
    Window wide(0, 0, 50, 20, "wide");  // 50 + 1 >= 60 - 12: centred
    EXPECT_EQ(wide.left, (WorkColumns - 50 - 2) / 2);
    EXPECT_EQ(wide.top, 3);
    Window narrow(20, 60, 20, 10, "narrow");  // moved 3 left; too low to move down
    EXPECT_EQ(narrow.left, 17);
    EXPECT_EQ(narrow.top, 60);
    Window edge(2, 0, 20, 10, "edge");
    // The same shift of 3 to the left would give -1, so it stops at 0.
    EXPECT_EQ(edge.left, 0);
}

TEST_F(WindowTest, FocusGoesToTheFirstAvailableComponentAndMovesOnRemoval) {
    Window window(5, 5, 40, 30, "focus");
    // Without kFocusable this box is passed over although it was added first, and SetFocusTo
    // refuses it below.
    Box label(window, 0, 0, 5, 2, 10, 1, false, kEnabled | kVisible);
    Box first(window, 0, 3, 5, 2, 20, 2);
    Box second(window, 0, 6, 5, 2, 30, 3);
    EXPECT_EQ(window.focus, &first);
    EXPECT_TRUE(first.IsFocused());
    EXPECT_FALSE(window.SetFocusTo(&label));
    EXPECT_TRUE(window.SetFocusTo(&second));
    EXPECT_FALSE(first.IsFocused());
    window.RemoveComponent(&second);
    EXPECT_EQ(window.focus, &first);
    EXPECT_EQ(second.window, nullptr);
    EXPECT_FALSE(second.IsFocused());
    // A component that is destroyed detaches itself.
    {
        Box temporary(window, 10, 0, 2, 2, 40, 4);
        // label, first and temporary; second was already removed.
        EXPECT_EQ(window.components.Count(), 3);
    }
    EXPECT_EQ(window.components.Count(), 2);
    EXPECT_EQ(window.FindComponentByCode(1), &label);
    EXPECT_EQ(window.FindComponentByCode(9), nullptr);
}

TEST_F(WindowTest, LayersShowTheirComponentsAndRepaintOnlyOnChange) {
    Window window(5, 5, 40, 30, "layers");
    Box always(window, 0, 0, 5, 2, 10);
    // Applies to components added from here on, so the box above keeps its earlier layer and stays
    // visible when layer 3 is chosen.
    window.SetCreationLayer(3);
    Box third(window, 0, 3, 5, 2, 20);
    EXPECT_EQ(third.layer, 3);
    window.show(true);
    (void)RefreshScreen();
    EXPECT_FALSE(third.IsVisible());
    window.SetActiveLayer(3);
    EXPECT_TRUE(third.IsVisible());
    EXPECT_TRUE(always.IsVisible());
    // The refresh before the switch emptied the dirty count, so these cells come from the layer
    // change alone.
    EXPECT_GT(DirtyCount, 0);
    (void)RefreshScreen();
    window.SetActiveLayer(3);
    EXPECT_EQ(DirtyCount, 0);
    window.SetActiveLayer(1);
    EXPECT_FALSE(third.IsVisible());
}

TEST_F(WindowTest, CellMapMarksOpaqueComponentsButNotThoseReachingTheMapEdge) {
    Window window(0, 0, 40, 30, "map");
    Box opaque(window, 2, 2, 4, 3, 10, 1, true);
    // Starts at 74 and, with the one-column frame offset, covers map columns 75 to 79.
    Box edge(window, 80 - 1 - 5, 10, 5, 2, 10, 2, true);  // reaches the map's last column
    window.BuildCellMap();
    // Map cells count from the frame corner: the box at 2,2 sized 4 x 3 covers columns 3 to 6 and
    // rows 5 to 7.
    EXPECT_EQ(window.CellCode(3, 5), kCellOpaqueComponent);
    EXPECT_EQ(window.CellCode(6, 7), kCellOpaqueComponent);
    EXPECT_EQ(window.CellCode(7, 5), 0);
    EXPECT_EQ(window.CellCode(2, 5), 0);
    EXPECT_EQ(window.CellCode(80 - 3, 13), kCellOutside);
    opaque.SetShown(false);
    EXPECT_FALSE(window.map_valid);
    // Hiding only marks the map stale; the old code stays in the cell until the map is rebuilt.
    window.BuildCellMap();
    EXPECT_EQ(window.CellCode(3, 5), 0);
}

TEST_F(WindowTest, CaptionIsCutAndGrowKeepsTheCentre) {
    Window window(20, 10, 20, 20, "caption");
    std::string long_caption(300, 'x');
    window.SetCaption(long_caption.c_str());
    EXPECT_EQ(std::strlen(window.title), 127u);
    // The fixture's font is 6 pixels a character: (762 + 2) / 10 = 76, plus 4 gives 80 columns.
    EXPECT_EQ(window.title_tab_width, (6 * 127 + 2) / CellWidth + 4);
    window.Grow(-4, -2);
    EXPECT_EQ(window.width, 16);
    EXPECT_EQ(window.height, 18);
    // Half of each change goes to the position: 20 + 4 / 2 = 22 and 10 + 2 / 2 = 11.
    EXPECT_EQ(window.left, 22);
    EXPECT_EQ(window.top, 11);
    window.Grow(4, 2);
    EXPECT_EQ(window.width, 20);
    EXPECT_EQ(window.left, 20);
    window.Center(false);
    EXPECT_EQ(window.left, (WorkColumns - 22) / 2);
    EXPECT_EQ(window.top, (WorkRows - 24) / 2);
}

TEST_F(WindowTest, ShowAndHideKeepTheWindowListAndActivation) {
    Window lower(2, 2, 20, 20, "lower");
    Window upper(10, 10, 20, 20, "upper");
    lower.show(true);
    upper.show(true);
    ASSERT_EQ(WindowList.Count(), 2);
    EXPECT_EQ(TopWindow(), &upper);
    EXPECT_FALSE(lower.active);
    EXPECT_TRUE(upper.active);
    upper.hide();
    EXPECT_EQ(WindowList.Count(), 1);
    EXPECT_TRUE(lower.active);
    {
        // Destroyed while still shown: the destructor has to take it off the list, which would
        // otherwise keep a dangling pointer, and hand activation back to lower.
        Window forgotten(30, 30, 10, 10, "forgotten");
        forgotten.show(true);
        EXPECT_EQ(WindowList.Count(), 2);
    }
    EXPECT_EQ(WindowList.Count(), 1);
    EXPECT_TRUE(lower.active);
}

}  // namespace

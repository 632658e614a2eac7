#include "ui/components/grid.h"

#include "ui/components/editor_fixture.h"

namespace {

class GridTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // Placed again now that the screen is set up.
        window_.Init(2, 2, 60, 40, "Table");
        grid_.Init(&window_, 1, 1, 55, 35, "", 21);
        window_.show(false);
        grid_.SetSize(10, 4);
        PaintAll();
    }
    GridCell Cell(const char* text, int editable = 1) {
        GridCell cell;
        cell.text = text;
        cell.editable = editable;
        return cell;
    }
    // The centre of a cell on the screen.
    void CentreOf(int row, int col, int& x, int& y) {
        x = y = 0;
        grid_.Layout();
        for (y = grid_.area.y1; y < grid_.area.y2; ++y)
            for (x = grid_.area.x1; x < grid_.area.x2; ++x) {
                Grid::CellAt at = grid_.CellFromPoint(x, y);
                if (at.row == row && at.col == col) {
                    x += 8;
                    y += 8;
                    return;
                }
            }
        FAIL() << "cell not shown";
    }

    Window window_;
    Grid grid_;
};

TEST_F(GridTest, CursorStaysOutOfTheFixedRowsAndInsideTheTable) {
    grid_.SetFixedRows(2);
    grid_.SetCursorRow(0);
    EXPECT_EQ(grid_.GetCursorRow(), 2);
    grid_.SetCursorRow(50);
    EXPECT_EQ(grid_.GetCursorRow(), 9);
    grid_.SetFixedRows(0);
    grid_.SetCursorRowAndCol(-5, -5);
    EXPECT_EQ(grid_.GetCursorRow(), -1);
    EXPECT_EQ(grid_.GetCursorCol(), -1);
    EXPECT_EQ(grid_.FocusKey(kKeyDown, 0), 0);
    EXPECT_EQ(grid_.GetCursorRow(), 0);
    EXPECT_EQ(grid_.FocusKey(kKeyPageDown, 0), 0);
    EXPECT_EQ(grid_.GetCursorRow(), 8);
    EXPECT_EQ(grid_.FocusKey(30, 'a'), -1);
}

TEST_F(GridTest, PressingACellEditsItInPlace) {
    GridCell name = Cell("old");
    grid_.SetCell(3, 1, &name);
    int x, y;
    CentreOf(3, 1, x, y);
    Type("new\r");
    EXPECT_EQ(grid_.Press(x, y, 0), 21);
    EXPECT_EQ(grid_.GetCell(3, 1)->text, "new");
    EXPECT_EQ(grid_.GetCursorRow(), 3);
    EXPECT_EQ(grid_.GetCursorCol(), 1);

    Type("gone\x1b");
    EXPECT_EQ(grid_.Press(x, y, 0), -1);
    EXPECT_EQ(grid_.GetCell(3, 1)->text, "new");
    ClearKeys();

    GridCell fixed = Cell("fixed", 0);
    grid_.SetCell(4, 2, &fixed);
    CentreOf(4, 2, x, y);
    EXPECT_EQ(grid_.Press(x, y, 0), -1);
    EXPECT_EQ(grid_.GetCell(4, 2)->text, "fixed");
}

TEST_F(GridTest, ScrollButtonsAreLaidOutAlongTheEdges) {
    grid_.Layout();
    ASSERT_EQ(grid_.button_count, 8);
    EXPECT_EQ(grid_.buttons[0].glyph, 20);
    EXPECT_EQ(grid_.buttons[0].column_step, -6);
    EXPECT_EQ(grid_.buttons[7].glyph, 132);
    EXPECT_EQ(grid_.buttons[7].row_step, 9);
    grid_.SetSBVisible(false, false);
    grid_.Layout();
    EXPECT_EQ(grid_.button_count, 0);
    EXPECT_EQ(grid_.area.x2, grid_.x2);
}

TEST_F(GridTest, DrawsItsCellsAndMarksTheCursor) {
    GridCell a = Cell("alpha");
    grid_.SetCell(0, 0, &a);
    grid_.SetCursorRowAndCol(0, 0);
    Forget();
    (void)RefreshScreen();
    EXPECT_TRUE(Drew("alpha"));
    EXPECT_FALSE(FullRepaintChangesScreen());
}

}  // namespace

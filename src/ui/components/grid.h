#pragma once
// Grid: a table of cells with fixed header rows and columns, rows and columns sized in fractions
// of a cell, touch scroll buttons that repeat while held, a cursor cell or row, and in-place
// editing of a cell through a pop-up Edit. The grid owns its cells.
#include <array>

#include "ui/components/component.h"
#include "ui/components/grid_table.h"

class Grid : public Component {
  public:
    // A scroll button in screen cells, with its glyph and the scroll it makes.
    struct ScrollButton {
        int column = 0, row = 0, width = 0, height = 0;
        int glyph = 0;
        int column_step = 0, row_step = 0;
    };
    struct PixelArea {
        int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    };
    // A cell under a point, or row = -1.
    struct CellAt {
        int row = -1, col = -1;
        int x = 0, y = 0;  // top-left pixel of the cell
    };

    // A detached grid for a later Init.
    Grid();
    Grid(Window* window, int left, int top, int width, int height, const char* caption, int code);
    void Init(Window* window, int left, int top, int width, int height, const char* caption, int code);
    // Every field to its default; no rows or columns.
    void Reset();

    int Press(int x, int y, int key) override;
    void Draw() override;
    // Space edits the cursor cell, the arrows and page keys move the cursor: 0, or -1 for others.
    int FocusKey(int key, int character) override;

    const GridCell* GetCell(int row, int col) const { return table.GetCell(row, col); }
    void SetCell(int row, int col, const GridCell* cell);
    void ClearRange(int row, int col, int width, int height);
    void InsertCol(int pos);
    void DeleteCol(int pos);
    void InsertRow(int pos);
    void DeleteRow(int pos);
    void SetSize(int rows, int cols);
    void SetFixedRows(int n);
    void SetFixedCols(int n);
    void SetRowHeight(int pos, double cells);
    void SetColWidth(int pos, double cells);
    int GetRowCount() const { return table.RowCount(); }
    int GetColCount() const { return table.ColumnCount(); }

    int GetCursorRow() const { return cursor_row; }
    int GetCursorCol() const { return cursor_col; }
    void SetCursorRowAndCol(int row, int col);
    void SetCursorRow(int row);
    void SetCursorCol(int col);
    void SetSBVisible(bool vertical, bool horizontal);
    void SetSelectCell(bool value) { select_cell = value; }
    void SetSelectRow(bool value) { select_row = value; }
    void SetSelectBeforeEdit(bool value) { select_before_edit = value; }

    // Places the scroll buttons and the cell area for the grid's current place.
    void Layout();
    // The visible cell under a screen point, walking the shown rows and columns with their sizes.
    CellAt CellFromPoint(int x, int y) const;
    // Edits a cell in a pop-up field: the grid's code when the text was taken, else -1.
    int EditCell(int row, int col, int x, int y);
    // Scrolls one row and one column toward the cursor cell when it is not wholly in view.
    void ScrollToCursor();

    GridTable table;
    bool select_cell = true;
    bool select_row = false;
    bool select_before_edit = true;
    std::array<ScrollButton, 8> buttons{};
    int button_count = 0;
    PixelArea area;
    int fixed_cols = 0, fixed_rows = 0;
    int top_row = 0, left_col = 0;
    int cursor_row = -1, cursor_col = -1;
    int pressed_button = -1;
    bool horizontal_bar = true, vertical_bar = true;

  private:
    int ClampCursorRow(int row) const;
    int ClampCursorCol(int col) const;
    int ButtonAt(int x, int y) const;
    int HoldScrollButton();
    void DrawCell(const GridCell& cell, int x, int y, int w, int h, bool marked);
    int ColumnPixels(int col) const;
    int RowPixels(int row) const;
    // Pixel position of a cell's top-left corner with the current scroll.
    void CellOrigin(int row, int col, int& x, int& y) const;
    void Repaint() { Invalidate(); }
};

/*
 * Shows a table of cells with fixed leading rows and columns, scrolls the rest and lets the user
 * edit a cell in a popup field. Layout derives the scroll buttons and the cell area from the
 * current position and settings; drawing, hit testing and scrolling read these, so they call it
 * first. A press goes either to a scroll button, which repeats while held, or to a cell, which may
 * become the cursor cell and then opens for editing. Keys move the cursor or open its cell.
 * top_row and left_col count the scrollable rows and columns hidden behind the fixed ones.
 */
#include "ui/components/grid.h"

#include <algorithm>

#include "foundation/format/text_routines.h"
#include "foundation/scheduler/scheduler.h"
#include "ui/components/button.h"
#include "ui/components/component_skin.h"
#include "ui/components/component_text.h"
#include "ui/components/edit.h"
#include "ui/graphics/bitmap.h"
#include "ui/graphics/glyphs.h"
#include "ui/graphics/palette.h"
#include "ui/input/key_ring.h"
#include "ui/input/pointer.h"
#include "ui/input/user_event.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/window.h"

namespace {
constexpr int kFillColour = 215;
constexpr int kMarkShadeLevel = 4;
constexpr int kBarCells = 5;
constexpr int kSpaceKey = 57;
constexpr int kPageRows = 8;
constexpr int kSlicesAfterChange = 25;
constexpr int kSlicesOtherwise = 3;
constexpr int kSliceMs = 10;
}  // namespace

Grid::Grid() { Reset(); }

Grid::Grid(Window* owner, int left_cell, int top_cell, int width_cells, int height_cells, const char* text,
           int grid_code) {
    Init(owner, left_cell, top_cell, width_cells, height_cells, text, grid_code);
}

// Puts the grid back to an empty table with no window and no cursor (-1). Both the constructor and
// Init run it, so a grid can be initialised again without keeping old cells.
void Grid::Reset() {
    flags = 0;
    layer = 0;
    background = -1;
    space_target = nullptr;
    kind = ComponentKind::Grid;
    table = GridTable();
    select_cell = true;
    select_row = false;
    select_before_edit = true;
    buttons = {};
    button_count = 0;
    area = {};
    fixed_cols = fixed_rows = 0;
    top_row = left_col = 0;
    cursor_row = cursor_col = -1;
    pressed_button = -1;
    horizontal_bar = vertical_bar = true;
}

void Grid::Init(Window* owner, int left_cell, int top_cell, int width_cells, int height_cells,
                const char* text, int grid_code) {
    // Has to come first, since it would wipe the fields set below. The owner receives the grid
    // last, when its position, window and flags are in place.
    Reset();
    code = grid_code;
    CopyBounded(caption, text != nullptr ? text : "", sizeof caption);
    left = left_cell;
    top = top_cell;
    width = width_cells;
    height = height_cells;
    window = owner;
    UpdatePixelRect();
    flags = kFocusable | kEnabled | kVisible;
    if (owner != nullptr) owner->AddComponent(this);
}

void Grid::SetCell(int row, int col, const GridCell* cell) {
    // Repaints when the table returns true for the store, so a refused one costs no drawing.
    if (table.SetCell(row, col, cell)) Repaint();
}

void Grid::ClearRange(int row, int col, int w, int h) {
    table.ClearRange(row, col, w, h);
    Repaint();
}

void Grid::InsertCol(int pos) {
    table.InsertColumn(pos);
    Repaint();
}
void Grid::DeleteCol(int pos) {
    table.DeleteColumn(pos);
    Repaint();
}
void Grid::InsertRow(int pos) {
    table.InsertRow(pos);
    Repaint();
}
void Grid::DeleteRow(int pos) {
    table.DeleteRow(pos);
    Repaint();
}
void Grid::SetSize(int rows, int cols) {
    table.SetSize(rows, cols);
    Repaint();
}
void Grid::SetFixedRows(int n) {
    fixed_rows = std::max(n, 0);
    Repaint();
}
void Grid::SetFixedCols(int n) {
    fixed_cols = std::max(n, 0);
    Repaint();
}
void Grid::SetRowHeight(int pos, double cells) {
    if (table.SetRowHeight(pos, cells)) Repaint();
}
void Grid::SetColWidth(int pos, double cells) {
    if (table.SetColumnWidth(pos, cells)) Repaint();
}

void Grid::SetSBVisible(bool vertical, bool horizontal) {
    vertical_bar = vertical;
    horizontal_bar = horizontal;
}

// With 2 fixed rows and 10 rows in total, row 0 becomes 2 and row 12 becomes 9. Without fixed rows
// the lower bound is -1, meaning no cursor. The upper bound is applied last and wins, so an empty
// table gives -1.
int Grid::ClampCursorRow(int row) const {
    row = std::max(row, fixed_rows > 0 ? fixed_rows : -1);
    return std::min(row, table.RowCount() - 1);
}

int Grid::ClampCursorCol(int col) const {
    col = std::max(col, fixed_cols > 0 ? fixed_cols : -1);
    return std::min(col, table.ColumnCount() - 1);
}

void Grid::SetCursorRowAndCol(int row, int col) {
    row = ClampCursorRow(row);
    col = ClampCursorCol(col);
    // An unchanged cursor neither scrolls nor repaints. The comparison uses the clamped values, so
    // a request beyond the table's edge counts as unchanged when the cursor is already there.
    if (row == cursor_row && col == cursor_col) return;
    bool row_changed = row != cursor_row;
    cursor_row = row;
    cursor_col = col;
    ScrollToCursor();
    if ((row_changed && select_row) || select_cell) Repaint();
}

void Grid::SetCursorRow(int row) {
    cursor_row = ClampCursorRow(row);
    if (select_row || select_cell) Repaint();
}

void Grid::SetCursorCol(int col) {
    cursor_col = ClampCursorCol(col);
    if (select_cell) Repaint();
}

int Grid::ColumnPixels(int col) const { return GridPixels(table.ColumnWidth(col), CellWidth); }
int Grid::RowPixels(int row) const { return GridPixels(table.RowHeight(row), CellHeight); }

// Works in screen character cells for the buttons and in pixels for area. It rebuilds the button
// list from zero, so indices into buttons hold only as long as the bar settings stay the same.
void Grid::Layout() {
    if (window == nullptr) return;
    int origin_col = window->left + 1 + left;
    int origin_row = window->top + 3 + top;
    button_count = 0;
    if (horizontal_bar) {
        // The vertical bar takes the corner where both bars would meet, so the horizontal one is
        // shortened by its width.
        int w = width - kBarCells * (vertical_bar ? 1 : 0);
        // The outer buttons scroll by a tenth of the width, rounded up and at least 2: width 45
        // gives 5, width 8 gives 2.
        int p = std::max(2, (width + 9) / 10);
        const int glyphs[4] = {20, 3, 4, 21};
        const int steps[4] = {-p, -1, 1, p};
        for (int i = 0; i < 4; ++i) {
            // Multiplying before dividing spreads the remainder, so the four buttons join without
            // gaps: w = 30 puts the edges at 0, 7, 15, 22 and 30.
            int c1 = origin_col + w * i / 4, c2 = origin_col + w * (i + 1) / 4;
            buttons[button_count++] = {
                c1, origin_row + height - kBarCells, c2 - c1, kBarCells, glyphs[i], steps[i], 0};
        }
    }
    if (vertical_bar) {
        // The caption takes the two top rows, so the bar starts below it, just as area.y1 does.
        int r0 = origin_row + (caption[0] != '\0' ? 2 : 0);
        int h = origin_row + height - (horizontal_bar ? kBarCells : 0) - r0;
        int q = std::max(2, (height + 3) / 4);
        const int glyphs[4] = {131, 5, 6, 132};
        const int steps[4] = {-q, -1, 1, q};
        for (int i = 0; i < 4; ++i) {
            int r1 = r0 + h * i / 4, r2 = r0 + h * (i + 1) / 4;
            buttons[button_count++] = {
                origin_col + width - kBarCells, r1, kBarCells, r2 - r1, glyphs[i], 0, steps[i]};
        }
    }
    area.x1 = x1;
    area.y1 = y1 + (caption[0] != '\0' ? 2 * CellHeight : 0);
    area.x2 = x2 - (vertical_bar ? kBarCells * CellWidth : 0);
    area.y2 = y2 - (horizontal_bar ? kBarCells * CellHeight : 0);
}

// The right and bottom edges are exclusive, so a point between two adjoining buttons belongs to
// one of them. -1 means that no button is hit.
int Grid::ButtonAt(int x, int y) const {
    for (int i = 0; i < button_count; ++i) {
        const ScrollButton& b = buttons[i];
        if (x >= CellX(b.column) && x < CellX(b.column + b.width) && y >= CellY(b.row) &&
            y < CellY(b.row + b.height))
            return i;
    }
    return -1;
}

// Walks the visible cells in the same order and with the same steps as Draw, so the two must
// change together. Neighbours share a border line, and a point on it goes to the left or upper
// cell. A miss returns a default CellAt.
Grid::CellAt Grid::CellFromPoint(int x, int y) const {
    const DisplayMode& mode = CurrentDisplayMode;
    int start_x = area.x1 + mode.small_margin_x + 2, start_y = area.y1 + mode.small_margin_y + 2;
    CellAt at;
    int cy = start_y;
    for (int r = 0; r < table.RowCount(); ++r) {
        // Maps a position on the screen to a table row: with 1 fixed row and top_row 3, position 0
        // shows row 0 and position 1 shows row 4.
        int row = r < fixed_rows ? r : r + top_row;
        if (row >= table.RowCount() || cy > area.y2) break;
        int h = RowPixels(row);
        if (y >= cy && y < cy + h) {
            int cx = start_x;
            for (int c = 0; c < table.ColumnCount(); ++c) {
                int col = c < fixed_cols ? c : c + left_col;
                if (col >= table.ColumnCount() || cx > area.x2) break;
                int w = ColumnPixels(col);
                if (x >= cx && x < cx + w) return {row, col, cx, cy};
                cx += w - 1;
            }
            return at;
        }
        cy += h - 1;
    }
    return at;
}

void Grid::CellOrigin(int row, int col, int& x, int& y) const {
    const DisplayMode& mode = CurrentDisplayMode;
    x = area.x1 + mode.small_margin_x + 2;
    y = area.y1 + mode.small_margin_y + 2;
    // Steps are one pixel less than the cell size because of the shared border: columns of 40 and
    // 30 pixels put column 2 at 39 + 29 = 68 from the first.
    for (int c = 0; c < col; ++c) x += ColumnPixels(c) - 1;
    for (int r = 0; r < row; ++r) y += RowPixels(r) - 1;
    if (fixed_cols < table.ColumnCount()) x -= left_col * (ColumnPixels(fixed_cols) - 1);
    if (fixed_rows < table.RowCount()) y -= top_row * (RowPixels(fixed_rows) - 1);
}

// Moves the view by at most one column and one row per call, towards the cursor cell. Without a
// cursor or a window there is nothing to do.
void Grid::ScrollToCursor() {
    if (cursor_row < 0 || cursor_col < 0 || window == nullptr) return;
    Layout();
    const DisplayMode& mode = CurrentDisplayMode;
    int x, y;
    CellOrigin(cursor_row, cursor_col, x, y);
    int w = ColumnPixels(cursor_col), h = RowPixels(cursor_row);
    int fixed_x = area.x1 + mode.small_margin_x + 2, fixed_y = area.y1 + mode.small_margin_y + 2;
    for (int c = 0; c < fixed_cols && c < table.ColumnCount(); ++c) fixed_x += ColumnPixels(c) - 1;
    for (int r = 0; r < fixed_rows && r < table.RowCount(); ++r) fixed_y += RowPixels(r) - 1;
    int right = area.x2 - mode.small_margin_x - 2, bottom = area.y2 - mode.small_margin_y - 2;
    // A cell left of fixed_x is hidden behind the fixed columns. The upper limit keeps one
    // scrollable column in view: 10 columns with 2 fixed allow left_col up to 7.
    if (x < fixed_x)
        left_col = std::max(0, left_col - 1);
    else if (x + w - 1 > right)
        left_col = std::min(left_col + 1, std::max(0, table.ColumnCount() - fixed_cols - 1));
    if (y < fixed_y)
        top_row = std::max(0, top_row - 1);
    else if (y + h - 1 > bottom)
        top_row = std::min(top_row + 1, std::max(0, table.RowCount() - fixed_rows - 1));
    Repaint();
}

// Keeps control until the pointer is released, scrolling again and again by the steps of the
// button under it. Sliding onto another button switches to that one; sliding off pauses the
// scrolling.
int Grid::HoldScrollButton() {
    // -2 differs from whatever ButtonAt returns, -1 included, so the first pass counts as a change
    // and gets the long delay.
    int previous = -2;
    for (;;) {
        PointerSample pointer = GetPointerState();
        int under = ButtonAt(pointer.x, pointer.y);
        bool changed = under != previous;
        previous = under;
        if (under != pressed_button) {
            pressed_button = under;
            Repaint();
        }
        if (pressed_button >= 0) {
            const ScrollButton& b = buttons[pressed_button];
            int new_left =
                std::clamp(left_col + b.column_step, 0, std::max(0, table.ColumnCount() - fixed_cols - 1));
            int new_top = std::clamp(top_row + b.row_step, 0, std::max(0, table.RowCount() - fixed_rows - 1));
            // At the end of the table the clamped position stays the same and the repaint is
            // skipped.
            if (new_left != left_col || new_top != top_row) {
                left_col = new_left;
                top_row = new_top;
                Repaint();
            }
        }
        // A newly entered button waits 25 slices of 10 ms, 250 ms in total, before it repeats;
        // after that it repeats about every 30 ms.
        int slices = changed ? kSlicesAfterChange : kSlicesOtherwise;
        bool released = false;
        // Waiting in short slices lets the scheduler run and notices the release within one slice
        // instead of after the whole delay.
        for (int i = 0; i < slices && !released; ++i) {
            RunScheduler(kSliceMs, false, Restriction::Unrestricted, "Grid typematic");
            released = InputReleased();
        }
        if (released) break;
    }
    pressed_button = -1;
    Repaint();
    return kNoCode;
}

// The buttons are tested before the cell area, since they lie outside it and would be rejected as
// a miss. Scrolling, fixed cells and empty space report kNoCode; otherwise the result is that of
// the edit.
int Grid::Press(int x, int y, int) {
    if (window == nullptr) return kNoCode;
    Layout();
    if (ButtonAt(x, y) >= 0) return HoldScrollButton();
    if (x < area.x1 || x > area.x2 || y < area.y1 || y > area.y2) return kNoCode;
    CellAt at = CellFromPoint(x, y);
    if (at.row < fixed_rows || at.col < fixed_cols || at.row < 0 || at.col < 0) return kNoCode;
    bool other = at.row != cursor_row || at.col != cursor_col;
    if (other && select_before_edit && (select_cell || (select_row && at.row != cursor_row)))
        SetCursorRowAndCol(at.row, at.col);
    return EditCell(at.row, at.col, x, y);
}

// Returns the grid's code when the edit was accepted, and kNoCode when the cell is missing, not
// editable or the field was left with another result than 0.
int Grid::EditCell(int row, int col, int x, int y) {
    const GridCell* cell = table.GetCell(row, col);
    if (cell == nullptr || cell->editable == 0 || window == nullptr) return kNoCode;
    cursor_row = row;
    cursor_col = col;
    // Rounds the column's pixels up to whole character cells: 50 pixels at a cell width of 8 give
    // 57 / 8 = 7.
    int w = (CellWidth + ColumnPixels(col) - 1) / CellWidth;
    // FocusKey passes 0, 0 because it has no pointer position; the popup is then placed by the
    // cell's own origin.
    if (x < 2 || y <= 2) {
        Layout();
        CellOrigin(row, col, x, y);
    }
    // Window positions are in character cells. Multiplying first keeps the fraction until the
    // division: x = 400 on 640 pixels and 80 columns gives 50, less 2 is 48.
    Window popup(x * ScreenColumns / ScreenWidth - 2, y * ScreenRows / ScreenHeight - 3, w + 3, 4, "");
    Edit field(&popup, 0, 0, w + 3, cell->text.CStr(), cell->keyboard, true, 0, "", 0, 511, false, 0);
    popup.show(false);
    int result = field.Press(field.x1, field.y1, 0);
    popup.hide();
    if (result != 0) return kNoCode;
    // Editing a copy keeps the cell's colours, font and alignment, and storing it through SetCell
    // brings the repaint with it.
    GridCell edited = *cell;
    edited.text = field.GetText();
    SetCell(row, col, &edited);
    return code;
}

// Returns 0 for a key the grid has used and kNoCode for others.
int Grid::FocusKey(int key, int) {
    switch (key) {
        case kSpaceKey:
            // The cursor may be -1, or lie in the fixed part when there are no scrollable rows or
            // columns, so it is checked before editing.
            if (cursor_row >= fixed_rows && cursor_col >= fixed_cols &&
                table.Contains(cursor_row, cursor_col))
                EditCell(cursor_row, cursor_col, 0, 0);
            return 0;
        case kKeyUp:
            SetCursorRow(cursor_row - 1);
            return 0;
        case kKeyDown:
            SetCursorRow(cursor_row + 1);
            return 0;
        case kKeyPageUp:
            SetCursorRow(cursor_row - kPageRows);
            return 0;
        case kKeyPageDown:
            SetCursorRow(cursor_row + kPageRows);
            return 0;
        case kKeyLeft:
            SetCursorCol(cursor_col - 1);
            return 0;
        case kKeyRight:
            SetCursorCol(cursor_col + 1);
            return 0;
        default:
            return kNoCode;
    }
}

void Grid::DrawCell(const GridCell& cell, int x, int y, int w, int h, bool marked) {
    Bitmap& screen = ScreenBitmap;
    // One darker shade of the cell's own colour serves both as its border and as the fill of a
    // marked cell.
    int dark = ShadeTable(kMarkShadeLevel, cell.back_colour);
    screen.FillRect(x, y, x + w - 1, y + h - 1, marked ? dark : cell.back_colour);
    screen.Rect(x, y, x + w - 1, y + h - 1, dark);
    int horizontal = cell.align & GridCell::kAlignHorizontalMask;
    int vertical = cell.align & GridCell::kAlignVerticalMask;
    // The anchor has to fit the alignment flag chosen below: left text starts 3 pixels in, centred
    // text hangs on the middle, and right text ends at x + w - 4, 3 pixels before the last one.
    int tx = horizontal == 0 ? x + 3 : horizontal == GridCell::kAlignCentre ? x + w / 2 : x + w - 4;
    int ty = vertical == 0 ? y + 3 : vertical == GridCell::kAlignMiddle ? y + h / 2 : y + h - 4;
    int align = (horizontal == 0                        ? 0
                 : horizontal == GridCell::kAlignCentre ? kAlignCentreX
                                                        : kAlignRight) |
                (vertical == 0                        ? 0
                 : vertical == GridCell::kAlignMiddle ? kAlignCentreY
                                                      : kAlignBottom);
    // Long text is cut one pixel inside the cell, so it cannot run over the border or into the
    // next cell.
    ClipScope clip(screen, x + 1, y + 1, x + w - 2, y + h - 2);
    DrawText(screen, tx, ty, cell.font_size, align, cell.font_colour, cell.text.CStr());
}

void Grid::Draw() {
    if (window == nullptr) return;
    Layout();
    Bitmap& screen = ScreenBitmap;
    const DisplayMode& mode = CurrentDisplayMode;
    screen.Bevel(x1, y1, x2, y2, kBevelRaised, 1, true, 0, 0);
    if (caption[0] != '\0') {
        if (InTinyMode())
            DrawShadowText(screen, x1 + 1, y1, 1, kAlignLeftTop, SkinLabelColor(), caption);
        else
            DrawShadowText(screen, x1 + 4, y1 + 4, 1, kAlignLeftTop, SkinLabelColor(), caption);
    }
    int bx1 = area.x1 + mode.small_margin_x, by1 = area.y1 + mode.small_margin_y;
    int bx2 = area.x2 - mode.small_margin_x, by2 = area.y2 - mode.small_margin_y;
    screen.Bevel(bx1, by1, bx2, by2, kBevelSunken, 2, true, 0, 0);
    {
        // The enclosing block ends this clip before the scroll buttons are drawn, as they lie
        // outside the cell area.
        ClipScope clip(screen, bx1 + 2, by1 + 2, bx2 - 2, by2 - 2);
        int y = by1 + 2, last_x = bx1 + 2, last_y = by1 + 2;
        for (int r = 0; r < table.RowCount() && y <= by2 - 2; ++r) {
            int row = r < fixed_rows ? r : r + top_row;
            if (row >= table.RowCount()) break;
            int h = RowPixels(row);
            int x = bx1 + 2;
            for (int c = 0; c < table.ColumnCount() && x <= bx2 - 2; ++c) {
                int col = c < fixed_cols ? c : c + left_col;
                if (col >= table.ColumnCount()) break;
                int w = ColumnPixels(col);
                bool scrollable = row >= fixed_rows && col >= fixed_cols;
                // Fixed cells stay unmarked even in the cursor's row.
                bool marked = scrollable && ((select_cell && row == cursor_row && col == cursor_col) ||
                                             (select_row && row == cursor_row));
                DrawCell(*table.GetCell(row, col), x, y, w, h, marked);
                x += w - 1;
                // x already stands on the shared border, so the free space begins one pixel
                // further: a cell at 10 with width 40 ends at 49, and last_x becomes 50.
                last_x = std::max(last_x, x + 1);
            }
            y += h - 1;
            last_y = y + 1;
        }
        if (table.RowCount() == 0) last_x = bx1 + 2;
        // Covers what the cells leave free, first to the right and then below, so nothing of an
        // earlier, larger view remains after scrolling or shrinking.
        screen.FillRect(last_x, by1 + 2, bx2 - 2, by2 - 2, kFillColour);
        screen.FillRect(bx1 + 2, last_y, bx2 - 2, by2 - 2, kFillColour);
    }
    ComponentSkin* skin = ActiveComponentSkin();
    for (int i = 0; i < button_count; ++i) {
        const ScrollButton& b = buttons[i];
        FrameState state = i == pressed_button ? FrameState::Pressed : FrameState::Released;
        // The standard button frame is the fallback when no skin is active or the skin's
        // PaintFrame returns false.
        if (skin == nullptr || !skin->PaintFrame(b.column, b.row, b.width, b.height, state))
            Button::DrawFrame(i == pressed_button, CellX(b.column), CellY(b.row),
                              CellX(b.column + b.width) - 1, CellY(b.row + b.height) - 1);
        // A glyph larger than a small button stays inside it rather than over its neighbours.
        ClipScope clip(screen, CellX(b.column), CellY(b.row), CellX(b.column + b.width) - 1,
                       CellY(b.row + b.height) - 1);
        GetGlyph(b.glyph).DrawCentered(screen, (CellX(b.column) + CellX(b.column + b.width)) / 2,
                                       (CellY(b.row) + CellY(b.row + b.height)) / 2);
    }
    // Runs last so that it applies to the finished picture, scroll buttons included.
    if (!IsEnabled()) DrawDisabled();
}

/*
 * Fills a read-only grid with the caller's rows below a fixed header and waits for OK or a forced
 * exit. The headers decide the number of columns; widths and rows may be shorter.
 */
#include "cashmachines/dialogs/table_window.h"

#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/grid.h"
#include "ui/components/grid_cell.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

void ShowTableWindow(const TableWindowLayout& layout, const std::vector<std::vector<String>>& rows) {
    Window window(layout.left, layout.top, layout.width, layout.height, layout.title);
    const int columns = static_cast<int>(layout.headers.size());
    Grid grid(&window, 1, 1, layout.width - 2, layout.height - 10, "", 0);
    // One row more than the data, as row 0 holds the headers and data row r lands in grid row r +
    // 1.
    grid.SetSize(static_cast<int>(rows.size()) + 1, columns);
    grid.SetFixedRows(1);
    for (int c = 0; c < columns; ++c) {
        // Columns beyond the given widths keep the grid's own width.
        if (c < static_cast<int>(layout.widths.size())) grid.SetColWidth(c, layout.widths[c]);
        GridCell header;
        header.text = String(layout.headers[c]);
        header.editable = 0;
        grid.SetCell(0, c, &header);
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        // A short row leaves its last cells unset, and cells beyond the headers are dropped.
        for (int c = 0; c < columns && c < static_cast<int>(rows[r].size()); ++c) {
            GridCell cell;
            cell.text = rows[r][c];
            cell.editable = 0;
            grid.SetCell(static_cast<int>(r) + 1, c, &cell);
        }
    }
    Button ok(&window, layout.width - 11, layout.height - 7, 10, 6, Translate("OK"), 1, -1, 0);
    window.Center(false);
    while (Window::DoEvents(&window, 1, 0, 0) != 1) {
        if (PendingToolbarCommand != kToolbarNone) break;
    }
    window.hide();
}

#pragma once
// The cells of a Grid with its row heights and column widths, apart from any screen. Sizes are in
// 1/256 of a screen cell. A slot either holds a cell of its own or shows the default cell.
#include <memory>
#include <vector>

#include "ui/components/grid_cell.h"

class GridTable {
  public:
    static constexpr int kDefaultColumnWidth = 2560;  // 10 cells
    static constexpr int kDefaultRowHeight = 1024;    // 4 cells

    int RowCount() const { return static_cast<int>(rows_.size()); }
    int ColumnCount() const { return static_cast<int>(widths_.size()); }
    bool Contains(int row, int col) const {
        return row >= 0 && row < RowCount() && col >= 0 && col < ColumnCount();
    }

    // Null outside the table; the stored cell, or the default cell for an empty slot.
    const GridCell* GetCell(int row, int col) const;
    // Outside the table nothing; else a copy of cell goes into the slot, and null empties it.
    // Whether anything changed.
    bool SetCell(int row, int col, const GridCell* cell);
    void ClearRange(int row, int col, int width, int height);

    void InsertColumn(int pos);
    void DeleteColumn(int pos);
    void InsertRow(int pos);
    void DeleteRow(int pos);
    // Adds or removes columns at the end until there are cols, then rows.
    void SetSize(int rows, int cols);

    // Heights and widths in cells (a double), stored in 1/256; false for an index outside.
    bool SetRowHeight(int pos, double cells);
    bool SetColumnWidth(int pos, double cells);
    int RowHeight(int pos) const { return heights_[pos]; }
    int ColumnWidth(int pos) const { return widths_[pos]; }

    const GridCell& DefaultCell() const { return default_cell_; }

  private:
    using Row = std::vector<std::unique_ptr<GridCell>>;
    std::vector<Row> rows_;
    std::vector<int> heights_;
    std::vector<int> widths_;
    GridCell default_cell_;
};

// Pixels of a size in 1/256 cells, rounded.
inline int GridPixels(int size, int cell_pixels) { return (size * cell_pixels + 128) / 256; }

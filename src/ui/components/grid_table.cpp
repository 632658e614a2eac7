#include "ui/components/grid_table.h"

#include <algorithm>
#include <cmath>

const GridCell* GridTable::GetCell(int row, int col) const {
    if (!Contains(row, col)) return nullptr;
    const auto& slot = rows_[row][col];
    return slot ? slot.get() : &default_cell_;
}

bool GridTable::SetCell(int row, int col, const GridCell* cell) {
    if (!Contains(row, col)) return false;
    auto& slot = rows_[row][col];
    if (!cell) {
        if (!slot) return false;
        slot.reset();
        return true;
    }
    if (slot.get() == cell) return false;
    if (slot)
        *slot = *cell;
    else
        slot = std::make_unique<GridCell>(*cell);
    return true;
}

void GridTable::ClearRange(int row, int col, int width, int height) {
    for (int r = row; r < row + height; ++r) {
        for (int c = col; c < col + width; ++c) SetCell(r, c, nullptr);
    }
}

void GridTable::InsertColumn(int pos) {
    pos = std::clamp(pos, 0, ColumnCount());
    for (Row& row : rows_) row.insert(row.begin() + pos, nullptr);
    widths_.insert(widths_.begin() + pos, kDefaultColumnWidth);
}

void GridTable::DeleteColumn(int pos) {
    if (pos < 0 || pos >= ColumnCount()) return;
    for (Row& row : rows_) row.erase(row.begin() + pos);
    widths_.erase(widths_.begin() + pos);
}

void GridTable::InsertRow(int pos) {
    pos = std::clamp(pos, 0, RowCount());
    Row row(ColumnCount());
    rows_.insert(rows_.begin() + pos, std::move(row));
    heights_.insert(heights_.begin() + pos, kDefaultRowHeight);
}

void GridTable::DeleteRow(int pos) {
    if (pos < 0 || pos >= RowCount()) return;
    rows_.erase(rows_.begin() + pos);
    heights_.erase(heights_.begin() + pos);
}

void GridTable::SetSize(int rows, int cols) {
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    while (ColumnCount() < cols) InsertColumn(ColumnCount());
    while (ColumnCount() > cols) DeleteColumn(ColumnCount() - 1);
    while (RowCount() < rows) InsertRow(RowCount());
    while (RowCount() > rows) DeleteRow(RowCount() - 1);
}

bool GridTable::SetRowHeight(int pos, double cells) {
    if (pos < 0 || pos >= RowCount()) return false;
    heights_[pos] = static_cast<int>(std::lround(cells * 256));
    return true;
}

bool GridTable::SetColumnWidth(int pos, double cells) {
    if (pos < 0 || pos >= ColumnCount()) return false;
    widths_[pos] = static_cast<int>(std::lround(cells * 256));
    return true;
}

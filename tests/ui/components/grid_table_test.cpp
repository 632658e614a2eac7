#include "ui/components/grid_table.h"

#include <gtest/gtest.h>

#include "foundation/trees/xml_node.h"

namespace {

GridCell Named(const char* text) {
    GridCell cell;
    cell.text = text;
    return cell;
}

TEST(GridTable, EmptySlotsShowTheDefaultCellAndOutsideIsNull) {
    GridTable table;
    table.SetSize(3, 4);
    EXPECT_EQ(table.RowCount(), 3);
    EXPECT_EQ(table.ColumnCount(), 4);
    const GridCell* cell = table.GetCell(2, 3);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell, &table.DefaultCell());
    EXPECT_EQ(cell->back_colour, 215);
    EXPECT_EQ(cell->font_size, 2);
    EXPECT_EQ(cell->editable, 1);
    EXPECT_EQ(table.GetCell(3, 0), nullptr);
    EXPECT_EQ(table.GetCell(0, -1), nullptr);
    EXPECT_FALSE(table.SetCell(0, 0, nullptr));
    GridCell outside = Named("x");
    EXPECT_FALSE(table.SetCell(5, 5, &outside));
}

TEST(GridTable, ClearRangeEmptiesExactlyItsCells) {
    GridTable table;
    table.SetSize(4, 4);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            GridCell cell = Named("v");
            ASSERT_TRUE(table.SetCell(r, c, &cell));
        }
    }
    table.ClearRange(1, 1, 2, 2);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            bool cleared = r >= 1 && r <= 2 && c >= 1 && c <= 2;
            EXPECT_EQ(table.GetCell(r, c) == &table.DefaultCell(), cleared) << r << "," << c;
        }
    }
}

TEST(GridTable, InsertAndDeleteKeepCellsInPlace) {
    GridTable table;
    table.SetSize(2, 2);
    GridCell a = Named("a"), b = Named("b");
    ASSERT_TRUE(table.SetCell(0, 1, &a));
    ASSERT_TRUE(table.SetCell(1, 0, &b));
    table.InsertColumn(0);
    table.InsertRow(0);
    EXPECT_EQ(table.GetCell(1, 2)->text, "a");
    EXPECT_EQ(table.GetCell(2, 1)->text, "b");
    EXPECT_EQ(table.ColumnWidth(0), GridTable::kDefaultColumnWidth);
    EXPECT_EQ(table.RowHeight(0), GridTable::kDefaultRowHeight);
    table.DeleteRow(1);
    table.DeleteColumn(2);
    EXPECT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.ColumnCount(), 2);
    EXPECT_EQ(table.GetCell(1, 1)->text, "b");
    table.SetSize(1, 1);
    EXPECT_EQ(table.GetCell(0, 0), &table.DefaultCell());
}

TEST(GridTable, SizesAreStoredIn256thsOfACell) {
    GridTable table;
    table.SetSize(2, 2);
    EXPECT_TRUE(table.SetRowHeight(0, 1.5));
    EXPECT_EQ(table.RowHeight(0), 384);
    EXPECT_TRUE(table.SetColumnWidth(1, 2.25));
    EXPECT_EQ(table.ColumnWidth(1), 576);
    EXPECT_FALSE(table.SetRowHeight(2, 1));
    EXPECT_EQ(GridPixels(384, 10), 15);
    EXPECT_EQ(GridPixels(2560, 10), 100);
}

TEST(GridCell, TravelsAsNodeProperties) {
    GridCell cell = Named("total");
    cell.back_colour = 104;
    cell.align = GridCell::kAlignRight | GridCell::kAlignMiddle;
    cell.keyboard = 4;
    cell.editable = 0;
    XmlNode node("cell");
    cell.ToXml(node);
    EXPECT_EQ(node.GetText("data", ""), "total");
    EXPECT_EQ(node.GetInt("align", -1), 6);

    GridCell read;
    read.FromXml(node);
    EXPECT_EQ(read.text, "total");
    EXPECT_EQ(read.back_colour, 104);
    EXPECT_EQ(read.keyboard, 4);
    EXPECT_EQ(read.editable, 0);

    // Missing properties keep the cell's values.
    XmlNode partial("cell");
    partial.PutInt("fontsize", 5);
    GridCell kept = Named("kept");
    kept.FromXml(partial);
    EXPECT_EQ(kept.text, "kept");
    EXPECT_EQ(kept.font_size, 5);
    EXPECT_EQ(kept.back_colour, 215);
}

}  // namespace

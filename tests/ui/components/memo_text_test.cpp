#include "ui/components/memo_text.h"

#include <gtest/gtest.h>

namespace {

int HeightOfSize(int size) { return 10 + size; }

TEST(MemoText, CarriageReturnsBecomeBlanksOrLineFeeds) {
    EXPECT_EQ(NormalizeMemoText("a\r\nb\rc\n"), "a \nb\nc\n");
    EXPECT_EQ(NormalizeMemoText("\r"), "\n");
}

TEST(MemoText, LinesAreCutAtLineFeedsAndMeasuredAsDrawn) {
    std::string text = "one\n\ntw\x15o\x1d";  // size 7 control on the last line, then a colour control
    auto lines = BuildMemoLines(text, 2, HeightOfSize);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].start, 0);
    EXPECT_EQ(lines[0].length, 3);
    EXPECT_EQ(lines[1].length, 0);
    EXPECT_EQ(lines[2].start, 5);
    EXPECT_EQ(lines[2].length, 5);
    EXPECT_EQ(lines[0].height, 12);
    // The size control makes the line taller; the colour control (29) changes no size.
    EXPECT_EQ(lines[2].height, 17);

    auto empty = BuildMemoLines("", 2, HeightOfSize);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].length, 0);
}

TEST(MemoText, ColourNumbersAreClamped) {
    EXPECT_EQ(MemoPaletteColour(0), 0);
    EXPECT_EQ(MemoPaletteColour(7), 129);
    EXPECT_EQ(MemoPaletteColour(42), 129);
    EXPECT_EQ(MemoPaletteColour(-3), 0);
}

}  // namespace

#include "ui/components/pickers/picker_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(PickerRules, TimeTextIsReadAndClamped) {
    struct Case {
        const char* text;
        int h, m, s;
    };
    const Case cases[] = {
        {"14:35", 14, 35, 0},     {"14:37:09", 14, 37, 9}, {"", 0, 0, 0},
        {"25:61:99", 23, 59, 59}, {"-1:-5", 0, 0, 0},      {"7", 0, 0, 0},
    };
    for (const Case& c : cases) {
        PickerTime t = ParsePickerTime(c.text);
        EXPECT_EQ(t.hours, c.h) << c.text;
        EXPECT_EQ(t.minutes, c.m) << c.text;
        EXPECT_EQ(t.seconds, c.s) << c.text;
    }
}

TEST(PickerRules, AmountsSplitIntoFaceValues) {
    std::vector<double> notes = {50, 20, 10, 5};
    EXPECT_EQ(SplitIntoFaceValues(85, notes), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(SplitIntoFaceValues(60, notes), (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(SplitIntoFaceValues(0, notes), (std::vector<int>{0, 0, 0, 0}));
    // A quotient just below a whole number still counts whole.
    std::vector<double> coins = {0.05};
    EXPECT_EQ(SplitIntoFaceValues(0.15, coins), std::vector<int>{3});
    EXPECT_DOUBLE_EQ(FaceValueTotal({3}, coins), 0.15);
    EXPECT_DOUBLE_EQ(FaceValueTotal({1, 1, 1, 1}, notes), 85);
}

TEST(PickerRules, AnEmptyRowOfAnEditableCounterCanStillBeRaised) {
    FaceValueRowLook counted = LookOfFaceValueRow(2, false);
    EXPECT_FALSE(counted.collapsed);
    EXPECT_TRUE(counted.minus_shown && counted.plus_shown && counted.field_editable);
    FaceValueRowLook editable = LookOfFaceValueRow(0, true);
    EXPECT_TRUE(editable.collapsed);
    EXPECT_FALSE(editable.minus_shown);
    EXPECT_TRUE(editable.plus_shown);
    EXPECT_TRUE(editable.field_editable);
    FaceValueRowLook shown = LookOfFaceValueRow(0, false);
    EXPECT_FALSE(shown.plus_shown || shown.minus_shown || shown.field_editable);
}

TEST(PickerRules, RowsPerColumnSpreadEvenly) {
    EXPECT_EQ(FaceValueRowsPerColumn(7), 7);
    EXPECT_EQ(FaceValueRowsPerColumn(8), 4);
    EXPECT_EQ(FaceValueRowsPerColumn(15), 5);
    EXPECT_EQ(FaceValueRowsPerColumn(1), 1);
}

}  // namespace

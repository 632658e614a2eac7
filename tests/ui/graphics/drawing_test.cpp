/*
 * Draws primitives into small bitmaps and checks them by counting or reading pixels. Rectangle
 * corners are inclusive, so a frame from 0 to 9 is 10 pixels wide. A negative shade amount darkens
 * in 128ths: -64 keeps half of a channel. The bevel and the focus rectangle read fields of the
 * global Graphics(), which the tests put back to -1 right after the call so that later drawing is
 * not affected.
 */
#include <gtest/gtest.h>

#include "ui/graphics/bitmap.h"
#include "ui/graphics/graphics_environment.h"

namespace {

int CountColour(const Bitmap& bitmap, int colour) {
    int count = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) count += bitmap.Pixel(x, y) == colour;
    return count;
}

// Every primitive draws the same picture at every depth.
TEST(DrawingTest, SamePictureAtEveryDepth) {
    auto draw = [](Bitmap& b) {
        b.FillRect(1, 1, 20, 12, 43);
        b.Rect(0, 0, 29, 19, 180);
        b.Line(0, 19, 29, 0, 5);
        b.FillEllipse(15, 10, 6, 4, 215);
        b.Ellipse(15, 10, 9, 7, 30);
        b.FillRoundRect(22, 2, 28, 8, 2, 100);
        static constexpr uint8_t kChecker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
        b.PatternRect(2, 14, 9, 17, kChecker, 0, -1);
    };
    // Depth 1 stores the index itself, while the wider depths store a colour that Pixel maps back,
    // so the colours in draw must survive that round trip.
    Bitmap reference(30, 20, 1);
    draw(reference);
    for (int depth = 2; depth <= 4; ++depth) {
        SCOPED_TRACE(depth);
        Bitmap other(30, 20, depth);
        draw(other);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) ASSERT_EQ(other.Pixel(x, y), reference.Pixel(x, y)) << x << "," << y;
    }
}

TEST(DrawingTest, RectAndEllipseDegenerateForms) {
    Bitmap bitmap(10, 10, 1);
    // A rectangle of one row or column is drawn as a single line: columns 2 to 7 give 6 pixels,
    // not 12.
    bitmap.Rect(2, 4, 7, 4, 9);
    EXPECT_EQ(CountColour(bitmap, 9), 6);
    bitmap.Clear(0);
    bitmap.Rect(3, 1, 3, 8, 9);
    EXPECT_EQ(CountColour(bitmap, 9), 8);
    bitmap.Clear(0);
    bitmap.Ellipse(5, 5, 0, 0, 9);
    EXPECT_EQ(CountColour(bitmap, 9), 1);
    EXPECT_EQ(bitmap.Pixel(5, 5), 9);
}

TEST(DrawingTest, FilledShadeTouchesEveryRowOnce) {
    // Shading twice the same pixel would darken it further: every pixel of the disc is halved once.
    Bitmap bitmap(41, 41, 3);
    bitmap.Clear(kWhite);
    bitmap.FillEllipseShade(20, 20, 20, 12, -64);
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x) {
            uint8_t v = bitmap.GetRGB(x, y).red;
            ASSERT_TRUE(v == 255 || v == 127) << x << "," << y << " " << int(v);
        }
    EXPECT_EQ(bitmap.GetRGB(20, 20).red, 127);
    // Centre row 20 less the vertical radius 12 is row 8, the first one shaded.
    EXPECT_EQ(bitmap.GetRGB(20, 8).red, 127);
    EXPECT_EQ(bitmap.GetRGB(20, 7).red, 255);
}

TEST(DrawingTest, ShadesByDepth) {
    Bitmap rgb565(2, 1, 2);
    rgb565.Pixels()[0] = 0x34, rgb565.Pixels()[1] = 0x12;
    rgb565.FillRectShade(0, 0, 1, 0, -64);
    // 0x1234 >> 1 is 0x091A; the mask clears the bits that slid from one 5-6-5 channel into the
    // next, giving 0x090A.
    EXPECT_EQ(rgb565.Pixels()[0] | rgb565.Pixels()[1] << 8, (0x1234 >> 1) & 0x7BEF);
    Bitmap unchanged(2, 1, 3);
    unchanged.Clear(100);
    unchanged.FillRectShade(0, 0, 1, 0, 0);
    EXPECT_EQ(unchanged.Pixel(0, 0), 100);
    Bitmap bright(1, 1, 4);
    bright.PlotRGB(0, 0, 100, 250, 0);
    bright.FillRectShade(0, 0, 0, 0, 40);
    // A positive amount adds half of itself to each channel, here 20, and stops at 255. The -96
    // below keeps 32 / 128, a quarter: 120 becomes 30.
    EXPECT_EQ(bright.GetRGB(0, 0), (Rgb{120, 255, 20}));
    bright.FillRectShade(0, 0, 0, 0, -96);
    EXPECT_EQ(bright.GetRGB(0, 0), (Rgb{30, 63, 5}));
}

TEST(DrawingTest, BevelKeepsItsCornersAndShadesWithASkin) {
    Bitmap bitmap(10, 10, 3);
    bitmap.Clear(100);
    bitmap.Bevel(0, 0, 9, 9, kBevelRaised, 1, true, 0, 0);
    for (auto [x, y] : {std::pair{0, 0}, {9, 0}, {0, 9}, {9, 9}}) EXPECT_EQ(bitmap.Pixel(x, y), 100);
    EXPECT_NE(bitmap.Pixel(0, 4), 100);
    Graphics().skin_frame_shade = 2;
    bitmap.Clear(kWhite);
    bitmap.Bevel(0, 0, 9, 9, kBevelSunken, 4, false, 0, 0);
    Graphics().skin_frame_shade = -1;
    EXPECT_EQ(bitmap.GetRGB(5, 5).red, 255 * 120 / 128);
}

TEST(DrawingTest, FocusRectIsDroppedOnTheSmallestScreen) {
    Bitmap bitmap(10, 10, 1);
    bitmap.Clear(100);
    Graphics().display_mode = 2;
    bitmap.FocusRect(0, 0, 9, 9);
    Graphics().display_mode = -1;
    EXPECT_EQ(CountColour(bitmap, 100), 100);
    bitmap.FocusRect(0, 0, 9, 9);
    // The frame has 36 pixels, which leaves 64 untouched; 18 of the 36 become colour 0 and the
    // other 18 a colour that is neither 0 nor the background.
    EXPECT_EQ(CountColour(bitmap, 100), 64);
    EXPECT_EQ(CountColour(bitmap, 0), 18);
}

TEST(DrawingTest, PanelFramesAndFills) {
    Bitmap bitmap(12, 12, 1);
    bitmap.Panel(0, 0, 11, 11, 7, false);
    EXPECT_EQ(bitmap.Pixel(0, 5), 86);
    EXPECT_EQ(bitmap.Pixel(11, 5), 0);
    EXPECT_EQ(bitmap.Pixel(2, 5), 215);
    EXPECT_EQ(bitmap.Pixel(5, 5), 7);
}

}  // namespace

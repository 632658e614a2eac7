/*
 * Checks copying, keyed copying, stretching, quarter turns, reductions and masks on bitmaps small
 * enough to work out by hand. In the copy and turn tests the marked source pixels are not 0, so a
 * 0 in the target shows a place that was not written.
 */
#include <gtest/gtest.h>

#include "ui/graphics/bitmap.h"

namespace {

TEST(BlitTest, CopiesCutAtEverySideAndNeedEqualDepths) {
    Bitmap source(4, 4, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) source.Plot(x, y, 10 * y + x + 1);
    Bitmap target(6, 6, 1);
    // A source position left of and above the source keeps the pixels where they belong.
    target.Blit(1, 1, source, -1, -2, 4, 4);
    EXPECT_EQ(target.Pixel(2, 3), 1);
    EXPECT_EQ(target.Pixel(1, 1), 0);
    EXPECT_EQ(target.Pixel(4, 4), 13);
    Bitmap other_depth(6, 6, 3);
    other_depth.Blit(0, 0, source, 0, 0, 4, 4);
    EXPECT_EQ(other_depth.Pixel(1, 1), 0);
}

TEST(BlitTest, KeyColourModeSkipsExactlyTheKey) {
    Bitmap source(2, 1, 2);
    source.Plot(0, 0, kTransparentKey);
    source.PlotRGB(1, 0, 255, 0, 200);  // close to the key, but not it
    Bitmap target(2, 1, 2);
    target.Clear(100);
    target.Blit(0, 0, source, 0, 0, 2, 1, BlitMode::KeyColour);
    EXPECT_EQ(target.Pixel(0, 0), 100);
    EXPECT_NE(target.Pixel16(1, 0), Palette16(100));
}

TEST(BlitTest, BilinearStretchInterpolates) {
    Bitmap source(2, 1, 3);
    source.Plot(1, 0, kWhite);
    Bitmap target(3, 1, 3);
    target.StretchBlit(0, 0, 3, 1, source, 0, 0, 2, 1, true);
    EXPECT_EQ(target.GetRGB(0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(target.GetRGB(1, 0), (Rgb{127, 127, 127}));
    EXPECT_EQ(target.GetRGB(2, 0), (Rgb{255, 255, 255}));
}

TEST(BlitTest, RotationsPlacePixels) {
    Bitmap source(3, 2, 1);
    source.Plot(0, 0, 7);  // top-left
    struct Case {
        int angle, x, y;
    } cases[] = {{90, 0, 2}, {180, 2, 1}, {270, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        Bitmap target(c.angle == 180 ? 3 : 2, c.angle == 180 ? 2 : 3, 1);
        // Angles turn counterclockwise: at 90 the top-left pixel goes to the bottom-left, and a
        // quarter turn needs a 2 x 3 target.
        target.RotatedBlit(0, 0, source, 0, 0, 3, 2, c.angle);
        EXPECT_EQ(target.Pixel(c.x, c.y), 7);
    }
}

TEST(ScaleTest, MaskedReductionAndBadFactors) {
    SetScreenDepth(3);  // the reductions give bitmaps of the screen depth
    Bitmap block(2, 2, 3);
    block.Clear(kWhite);
    block.Plot(0, 0, kTransparentKey);
    Bitmap one_key = block;
    one_key.ScaleDownMask(2);
    // The single key pixel counts as black, 3 * 255 / 4 = 191; with half the block keyed, as
    // below, the result is the key itself.
    EXPECT_EQ(one_key.GetRGB(0, 0), (Rgb{191, 191, 191}));
    block.Plot(1, 1, kTransparentKey);
    block.ScaleDownMask(2);
    EXPECT_EQ(block.GetRGB(0, 0), (Rgb{255, 0, 255}));

    Bitmap picture(4, 4, 3);
    picture.ScaleDown(0);  // API clients pass the factors: below 1 does nothing
    picture.ScaleUp(-2);
    EXPECT_EQ(picture.Width(), 4);
    Bitmap target(4, 4, 3);
    // A zero denominator, then a zero numerator: the calls just have to return.
    target.BlitScaleDown(0, 0, picture, 1, 0, 1, 2);
    target.BlitScaleDown(0, 0, picture, 0, 1, 1, 2);
    SetScreenDepth(1);
}

TEST(ScaleTest, AreaAverageReduction) {
    Bitmap source(4, 2, 3);
    source.FillRect(0, 0, 1, 1, kWhite);
    Bitmap target(2, 1, 3);
    target.BlitScaleDown(0, 0, source, 1, 2, 1, 2);
    EXPECT_EQ(target.GetRGB(0, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(target.GetRGB(1, 0), (Rgb{0, 0, 0}));
}

TEST(MaskTest, MasksPaintBlendAndSplitAlpha) {
    Bitmap mask(3, 1, 1);
    mask.Pixels()[0] = 0, mask.Pixels()[1] = 128, mask.Pixels()[2] = 255;
    Bitmap target(3, 1, 3);
    // Mask values are transparency: 0 paints the full colour and 255 leaves the target as it was.
    target.DrawMask(0, 0, mask, kWhite);
    EXPECT_EQ(target.GetRGB(0, 0).red, 255);
    EXPECT_EQ(target.GetRGB(1, 0).red, 127);
    EXPECT_EQ(target.GetRGB(2, 0).red, 0);

    Bitmap black(1, 1, 3), white(1, 1, 3);
    black.PlotRGB(0, 0, 100, 0, 0);      // half-transparent red over black
    white.PlotRGB(0, 0, 227, 127, 127);  // and over white
    // Writes into both arguments: the mask replaces white and the recovered colour replaces black.
    // The reds differ by 227 - 100 = 127, the transparency, so the colour is scaled up by 255 /
    // (255 - 127).
    Bitmap::SplitAlpha(black, white);
    EXPECT_EQ(white.Depth(), 1);
    EXPECT_EQ(white.Pixels()[0], 127);
    EXPECT_EQ(black.GetRGB(0, 0).red, 100 * 255 / 128);
}

}  // namespace

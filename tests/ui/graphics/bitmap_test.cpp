/*
 * Checks the palette mappings, the shade and blend tables, and the bitmap's pixel store: depths of
 * 1 to 4 bytes, clipping, row origin, buffer ownership, conversion, cropping and BMP output. Many
 * expected values rest on index 180 being pure red. The screen depth is global and decides both
 * the depth of a bitmap asked for with 0 and whether a blend table exists, so tests change it
 * through a guard.
 */
#include "ui/graphics/bitmap.h"

#include <gtest/gtest.h>

#include "ui/graphics/palette.h"

namespace {

class DepthGuard {
  public:
    // The old depth is read in the initialiser, before the body replaces it; the destructor puts
    // it back even when a failed ASSERT leaves the test early.
    explicit DepthGuard(int depth) : saved_(ScreenDepth()) { SetScreenDepth(depth); }
    ~DepthGuard() { SetScreenDepth(saved_); }

  private:
    int saved_;
};

TEST(PaletteTest, FixedColourMappings) {
    EXPECT_EQ(CubeColorIndex(300), 44);
    EXPECT_EQ(CubeColorIndex(-1), -1);
    EXPECT_EQ(CubeColorIndex(255), 215);
    // Near greys go to the grey ramp, which rises by 8 per index from 216: 105 / 8 is 13, so 216 +
    // 13 = 229.
    EXPECT_EQ(RgbToPaletteIndex(100, 105, 110), 229);
    EXPECT_EQ(RgbToPaletteIndex(255, 0, 0), 180);
    EXPECT_EQ(PaletteRgb(kTransparentKey), (Rgb{255, 0, 255}));
    EXPECT_EQ(PaletteRgb(247), (Rgb{248, 248, 248}));
    EXPECT_EQ(Palette16(kWhite), 0xFFFF);
    EXPECT_EQ(Palette32(180), 0xFF0000u);
    // Level 0 is p = -100 (white x 28 / 128 = 55, grey 222); level 15 is p = +100; shaded
    // colours map through RgbToPaletteIndex, so shaded white is the brightest grey.
    EXPECT_EQ(ShadeTable(0, kWhite), 222);
    EXPECT_EQ(ShadeTable(15, 0), 222);
    EXPECT_EQ(ShadeTable(15, kWhite), 247);
    EXPECT_EQ(ShadeTable(ShadeLevel(0), 180), 180);
}

TEST(PaletteTest, BlendTableFollowsScreenDepth) {
    {
        DepthGuard depth(1);
        BuildBlendTable();
        ASSERT_NE(BlendTable(), nullptr);
        const uint8_t* table = BlendTable();
        // The table adds two colours, indexed as first * 256 + second: 0 leaves the other colour
        // alone and 255 stays 255.
        EXPECT_EQ(table[0 * 256 + 77], 77);
        EXPECT_EQ(table[77 * 256 + 0], 77);
        EXPECT_EQ(table[255 * 256 + 3], 255);
        EXPECT_EQ(table[180 * 256 + 5], 185);  // red + blue is magenta
    }
    DepthGuard depth(3);
    BuildBlendTable();
    EXPECT_EQ(BlendTable(), nullptr);
}

TEST(BitmapTest, DepthIsNormalised) {
    DepthGuard depth(2);
    // 0 takes the screen depth, here 2, and the values outside the range are held within 1 to 4.
    EXPECT_EQ(Bitmap(4, 4, 0).Depth(), 2);
    EXPECT_EQ(Bitmap(4, 4, 7).Depth(), 4);
    EXPECT_EQ(Bitmap(4, 4, -1).Depth(), 1);
}

TEST(BitmapTest, PixelsRoundTripAtEveryDepth) {
    for (int depth = 1; depth <= 4; ++depth) {
        SCOPED_TRACE(depth);
        Bitmap bitmap(5, 3, depth);
        bitmap.Plot(2, 1, 180);
        EXPECT_EQ(bitmap.Pixel(2, 1), 180);
        EXPECT_EQ(bitmap.GetRGB(2, 1), (Rgb{255, 0, 0}));
        EXPECT_EQ(bitmap.Pixel32(2, 1, 7), 0xFF0000u);
        EXPECT_EQ(bitmap.Pixel16(2, 1), 0xF800);
        EXPECT_EQ(bitmap.Pixel(5, 1), 0);
        EXPECT_EQ(bitmap.Pixel32(5, 1, 7), 7u);
        EXPECT_EQ(bitmap.GetRGB(-1, 0), (Rgb{}));
    }
    Bitmap rgb565(1, 1, 2);
    rgb565.PlotRGB(0, 0, 255, 255, 255);
    EXPECT_EQ(rgb565.Pixels()[0] | rgb565.Pixels()[1] << 8, 0xFFFF);
    EXPECT_EQ(rgb565.GetRGB(0, 0), (Rgb{255, 255, 255}));
}

TEST(BitmapTest, ClipRectOrdersAndClamps) {
    Bitmap bitmap(10, 10, 1);
    int x1 = 12, y1 = 5, x2 = 3, y2 = -4;
    // The corners are changed in place: x of 12 and 3 become 3 and 12, then 12 is cut to the last
    // column 9; y of 5 and -4 become 0 and 5.
    ASSERT_TRUE(bitmap.ClipRect(x1, y1, x2, y2));
    EXPECT_EQ(PixelRect(x1, y1, x2, y2), (PixelRect{3, 0, 9, 5}));
    int a = 10, b = 0, c = 20, d = 5;
    EXPECT_FALSE(bitmap.ClipRect(a, b, c, d));
}

TEST(BitmapTest, ClipStackNarrowsAndRestores) {
    Bitmap bitmap(10, 10, 1);
    {
        ClipScope outer(bitmap, 2, 2, 7, 7);
        EXPECT_EQ(bitmap.Clip(), (PixelRect{2, 2, 7, 7}));
        {
            ClipScope away(bitmap, 20, 20, 30, 30);
            // No overlap with the outer clip is kept as a rectangle with x1 above x2, so the fill
            // below touches nothing.
            EXPECT_EQ(bitmap.Clip(), (PixelRect{1, 1, 0, 0}));
            bitmap.FillRect(0, 0, 9, 9, 5);
            EXPECT_EQ(bitmap.Pixel(4, 4), 0);
        }
        bitmap.FillRect(0, 0, 9, 9, 5);
        EXPECT_EQ(bitmap.Pixel(1, 1), 0);
        EXPECT_EQ(bitmap.Pixel(2, 2), 5);
    }
    EXPECT_EQ(bitmap.Clip(), (PixelRect{0, 0, 9, 9}));
}

TEST(BitmapDeathTest, ClipStackBoundsStopTheProgram) {
    Bitmap bitmap(4, 4, 1);
    EXPECT_EXIT(
        {
            for (int i = 0; i < 21; ++i) bitmap.ClipPush(0, 0, 3, 3);
        },
        testing::ExitedWithCode(5), "");
    // EXPECT_EXIT runs its statement in a child process, so the pushes above do not reach this
    // bitmap and its stack is still empty.
    EXPECT_EXIT(bitmap.ClipPop(), testing::ExitedWithCode(5), "");
}

TEST(BitmapTest, RowOriginAddressesABandAndKeepsTheAllocation) {
    Bitmap band(4, 2, 1);
    band.SetRowOrigin(10);
    EXPECT_EQ(band.Clip(), (PixelRect{0, 10, 3, 11}));
    band.FillRect(0, 0, 3, 20, 9);
    band.Plot(1, 11, 3);
    // Row 11 is the band's second row, so the pixel is byte (11 - 10) * 4 + 1 = 5 of the buffer.
    EXPECT_EQ(band.Pixels()[1 * 4 + 1], 3);
    EXPECT_EQ(band.Pixel(1, 11), 3);
    EXPECT_EQ(band.Pixel(1, 1), 0);  // outside the band
    // Resizing and destroying free the buffer's own address (the sanitizers would catch otherwise).
    band.SetSize(8, 8, 1);
    EXPECT_EQ(band.RowOrigin(), 10);
    band.SetRowOrigin(0);
    EXPECT_EQ(band.Clip(), (PixelRect{0, 0, 7, 7}));
}

TEST(BitmapTest, AdoptedBuffersAreNotFreed) {
    uint8_t memory[4 * 3 + 1] = {};
    {
        Bitmap adopted(4, 3, 1, memory);
        EXPECT_FALSE(adopted.OwnsPixels());
        adopted.Plot(0, 0, 7);
    }
    EXPECT_EQ(memory[0], 7);
    Bitmap bitmap(2, 2, 1);
    bitmap.SetBuffer(memory);
    bitmap.Plot(1, 1, 9);
    EXPECT_EQ(memory[3], 9);
    bitmap.SetBuffer(nullptr);
    EXPECT_TRUE(bitmap.OwnsPixels());
}

TEST(BitmapTest, ConvertDepthKeepsColours) {
    Bitmap bitmap(3, 2, 1);
    bitmap.Plot(0, 0, 180);
    bitmap.Plot(2, 1, 229);
    for (int depth : {4, 3, 2, 1}) {
        bitmap.ConvertDepth(depth);
        EXPECT_EQ(bitmap.Depth(), depth);
        EXPECT_EQ(bitmap.GetRGB(0, 0), (Rgb{255, 0, 0}));
    }
    EXPECT_EQ(bitmap.Pixel(0, 0), 180);

    // Black and white diffusion of a mid grey gives a mix of both.
    Bitmap grey(16, 16, 3);
    // Index 232 is grey 16 * 8 = 128, so about 128 of the 256 pixels should turn white; the limits
    // leave room for how the error spreads.
    grey.FillRect(0, 0, 15, 15, 216 + 16);
    grey.ConvertDepth(1, kConvertBlackWhite);
    int white = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) white += grey.Pixel(x, y) == kWhite;
    EXPECT_GT(white, 64);
    EXPECT_LT(white, 192);
}

TEST(BitmapTest, CropKeepsTheVisibleRectangle) {
    Bitmap bitmap(6, 6, 3);
    bitmap.Plot(3, 4, 180);
    // The right edge 20 is cut to 5, leaving columns 2 to 5 and rows 3 to 4, and the pixel at (3,
    // 4) moves to (1, 1).
    bitmap.Crop(2, 3, 20, 4);
    EXPECT_EQ(bitmap.Width(), 4);
    EXPECT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(bitmap.Pixel(1, 1), 180);
    EXPECT_EQ(bitmap.Clip(), (PixelRect{0, 0, 3, 1}));
}

TEST(BitmapTest, BmpLayout) {
    Bitmap bitmap(3, 2, 1);
    bitmap.Plot(0, 1, 180);  // bottom-left pixel is the first one written
    String bmp = bitmap.WriteBmp(false);
    ASSERT_EQ(bmp.View().size(), bitmap.BmpFileSize(false));
    // 14 + 40 header bytes, then two rows of 9 bytes padded to 12: 78 in all.
    EXPECT_EQ(bmp.View().size(), 54u + 12 * 2);
    const auto* b = reinterpret_cast<const uint8_t*>(bmp.View().data());
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[10], 54);
    EXPECT_EQ(b[18], 3);
    EXPECT_EQ(b[22], 2);
    EXPECT_EQ(b[28], 24);
    EXPECT_EQ(b[54 + 2], 255);  // red of the bottom-left pixel
    EXPECT_EQ(b[54 + 9], 0);    // padding
    EXPECT_FALSE(bitmap.SaveBmp("/nonexistent-folder/x.bmp", false));
}

}  // namespace

/*
 * Builds BMP, TGA, PNG and tar data in memory and feeds it to the decoders and the glyph loader,
 * so no picture files are needed. A decoder returns an optional that is empty for data it refuses,
 * such as cut files. PNG pixels with alpha are decoded to four bytes with red third and
 * transparency last. Glyph loading depends on the global screen depth, cell size and memory level,
 * which the glyph test sets first.
 */
#include "ui/graphics/picture_files.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ui/graphics/glyphs.h"
#include "ui/graphics/graphics_environment.h"

namespace {

std::string Bmp(int width, int height, int bits, int info_size = 40) {
    // Rows are padded to 4 bytes, 3 pixels taking 9 and then 12. The size is that of 24-bit pixels
    // whatever bits says, so a call with 8 bits changes just the header.
    size_t row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    size_t rows = static_cast<size_t>(std::abs(height));
    std::string out(14 + info_size + row * rows, '\0');
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
    };
    out[0] = 'B', out[1] = 'M';
    put(14, info_size, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, bits, 2);
    // Bottom row first: the bottom-left pixel is red, the top-right one is blue.
    if (rows > 0 && width > 0) {
        // Pixels are stored blue, green, red, so offset 2 is red; the other write hits the blue
        // byte of the last pixel in the last row.
        out[14 + info_size + 2] = static_cast<char>(255);
        out[14 + info_size + row * (rows - 1) + (width - 1) * 3] = static_cast<char>(255);
    }
    return out;
}

std::string Png(int width, int height, bool alpha) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    int channels = alpha ? 4 : 3;
    std::string pixels(static_cast<size_t>(width) * height * channels, '\0');
    for (size_t i = 0; i < pixels.size(); i += channels) {
        pixels[i] = static_cast<char>(200);
        if (alpha) pixels[i + 3] = static_cast<char>(i / channels % 2 ? 255 : 0);
    }
    png_alloc_size_t size = 0;
    // With no output buffer this call just reports the needed size; the second one writes the
    // data.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

TEST(PictureFilesTest, ReadsPaddedBmpRowsAndRefusesOthers) {
    std::optional<Bitmap> picture = DecodePicture(Bmp(3, 2, 24));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Depth(), 3);
    EXPECT_EQ(picture->GetRGB(0, 1), (Rgb{255, 0, 0}));
    EXPECT_EQ(picture->GetRGB(2, 0), (Rgb{0, 0, 255}));
    EXPECT_TRUE(DecodePicture(Bmp(3, 2, 24, 108)));
    EXPECT_FALSE(DecodePicture(Bmp(3, 2, 8)));
    // Cut files and lying sizes are refused.
    std::string cut = Bmp(30, 20, 24);
    cut.resize(cut.size() - 10);
    EXPECT_FALSE(DecodePicture(cut));
    EXPECT_FALSE(DecodePicture(Bmp(0, 2, 24)));
    EXPECT_FALSE(DecodePicture(Bmp(3, -2, 24)));
    std::string huge = Bmp(3, 2, 24);
    // Byte 21 is the top byte of the width, which becomes 0x7F000003, far more than the data could
    // hold.
    huge[21] = 0x7F;
    EXPECT_FALSE(DecodePicture(huge));
    EXPECT_FALSE(DecodePicture("BM"));
    EXPECT_FALSE(DecodePicture(""));
}

TEST(PictureFilesTest, ReadsTgaAndTheScrambledForm) {
    std::string tga(18 + 2 * 2 * 4, '\0');
    // Type 2 is uncompressed true colour, here 2 x 2 at 32 bits after an 18-byte header, 34 bytes
    // in all. The cut to 30 further down loses the last pixel.
    tga[2] = 2, tga[12] = 2, tga[14] = 2, tga[16] = 32, tga[17] = 0x20;  // top-down
    tga[18 + 2] = static_cast<char>(255);                                // top-left red
    std::optional<Bitmap> picture = DecodePicture(tga);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Depth(), 4);
    EXPECT_EQ(picture->GetRGB(0, 0), (Rgb{255, 0, 0}));
    tga.resize(30);
    EXPECT_FALSE(DecodePicture(tga));

    std::string bmp = Bmp(3, 2, 24);
    String scrambled = ScramblePicture(bmp, 0x12345678);
    EXPECT_NE(scrambled.View().substr(4), bmp);
    std::optional<Bitmap> unscrambled = DecodePicture(scrambled.View(), true);
    ASSERT_TRUE(unscrambled);
    EXPECT_EQ(unscrambled->GetRGB(0, 1), (Rgb{255, 0, 0}));
    // With the switch off, the same true argument reads plain data; the switch is global and is
    // turned on again below.
    SetImageScrambled(false);
    EXPECT_TRUE(DecodePicture(bmp, true));
    SetImageScrambled(true);
}

TEST(PngTest, DecodesWithInvertedAlphaAndReducesToFit) {
    std::optional<Bitmap> picture = LoadPng(Png(4, 2, true));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 4);
    const uint8_t* p = picture->Pixels();
    EXPECT_EQ(p[2], 200);
    EXPECT_EQ(p[3], 255);  // alpha 0 is fully transparent
    EXPECT_EQ(p[7], 0);

    std::optional<Bitmap> wide = LoadPng(Png(4000, 1000, false));
    ASSERT_TRUE(wide);
    // The width is limited to 2048 and the height follows in proportion: 1000 * 2048 / 4000 = 512.
    EXPECT_EQ(wide->Width(), 2048);
    EXPECT_EQ(wide->Height(), 512);
    EXPECT_EQ(wide->GetRGB(100, 100).red, 200);

    // A reduced half-transparent picture keeps its colour and averages its transparency.
    std::optional<Bitmap> reduced = LoadPng(Png(4, 2, true), 2, 1);
    ASSERT_TRUE(reduced);
    // A 2 x 2 block has two clear and two opaque pixels, so the transparency is (255 + 0) / 2 =
    // 127; the red they share must stay 200.
    EXPECT_NEAR(reduced->Pixels()[2], 200, 1);
    EXPECT_NEAR(reduced->Pixels()[3], 127, 1);

    std::string damaged = Png(16, 16, true);
    damaged.resize(damaged.size() / 2);
    EXPECT_FALSE(LoadPng(damaged));
    EXPECT_FALSE(PngSize("\x89PNG"));
    EXPECT_FALSE(LoadPng("not a picture"));
}

std::string Tar(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out;
    for (const auto& [name, data] : entries) {
        std::string header(512, '\0');
        header.replace(0, name.size(), name);
        char size[12];
        std::snprintf(size, sizeof size, "%011o", static_cast<unsigned>(data.size()));
        header.replace(124, 11, size);
        // Data is filled up to whole 512-byte blocks, 7 bytes taking 505 more; the outer % 512
        // adds nothing when the data already fits.
        out += header + data + std::string((512 - data.size() % 512) % 512, '\0');
    }
    return out + std::string(1024, '\0');
}

TEST(GlyphTest, LoadsScaledSetsAndFallsBackToTheEmptySet) {
    SetScreenDepth(3);
    Graphics().cell_width = Graphics().cell_height = 10;
    std::string container = Tar({{"5.png", Png(80, 40, true)},
                                 {"22.png", Png(120, 40, false)},
                                 {"255.png", Png(8, 8, false)},
                                 {"300.png", Png(8, 8, false)},
                                 {"7.png", "damaged"}});
    // Sets 5 and 22 count. Their height of 40 shrinks to the cell height of 10, so set 5 becomes
    // 20 x 10 and set 22 becomes 30 x 10.
    EXPECT_EQ(LoadGlyphSetsFromMemory(container), 2);
    EXPECT_EQ(GetGlyph(5).Width(), 20);
    EXPECT_EQ(GetGlyph(5).Height(), 10);
    EXPECT_EQ(GetGlyph(5).Size(90).width, 10);
    EXPECT_EQ(GetGlyph(5).Picture(270)->Height(), 20);
    EXPECT_EQ(GetGlyph(7).Width(), 1);  // the empty set
    EXPECT_EQ(GetGlyph(300).Width(), 1);
    EXPECT_EQ(GetGlyph(-4).Width(), 1);
    // Set 255 is two thirds of set 22's width: opaque in its inner corner, clear in the outer one.
    const GlyphSet& disc = GetGlyph(kGlyphCornerDisc);
    ASSERT_EQ(disc.Width(), 20);
    EXPECT_EQ(disc.Mask(0)->Pixels()[0], 255);
    EXPECT_EQ(disc.Mask(0)->Pixels()[19 * 20 + 19], 0);

    Bitmap target(30, 30, 3);
    GetGlyph(22).Draw(target, 0, 0, 45);
    EXPECT_EQ(target.Pixel(5, 5), 0);
    GetGlyph(22).Draw(target, 0, 0, 0);
    EXPECT_NE(target.Pixel(5, 5), 0);

    // A cut container keeps the sets before the damage.
    container.resize(600);
    EXPECT_EQ(LoadGlyphSetsFromMemory(container), 0);
    Graphics().low_memory = 4;
    EXPECT_EQ(LoadGlyphSetsFromMemory(Tar({{"5.png", Png(40, 40, true)}})), 0);
    Graphics().low_memory = 0;
    FreeGlyphSets();
    SetScreenDepth(1);
}

}  // namespace

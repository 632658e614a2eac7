/*
 * Loads the font slots once for the whole suite, then checks sizes, metrics, glyph rendering and
 * text drawing against them. Several tests clear a bitmap to colour 0, draw text and take the
 * bounding box of what changed, so they compare extents rather than exact pixels. The text
 * transform and the skin text drawer are global state: the transform is reset before each test,
 * the drawer by the test that sets it.
 */
#include "ui/fonts/fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/codepage/code_pages.h"
#include "ui/fonts/text_drawing.h"
#include "ui/graphics/bitmap.h"
#include "ui/screen/screen_geometry.h"

namespace {

// The shipped fonts on an 800 x 600 screen (cell height 10).
class FontsTest : public testing::Test {
  protected:
    // A failed ASSERT_TRUE leaves this function at once, so fonts are not loaded without code
    // pages. getenv gives a null pointer when the variable is not set, and InitFonts receives it
    // unchanged.
    static void SetUpTestSuite() {
        ASSERT_TRUE(InitCodePages());
        SetScreenGeometry(kDisplayModes[1], false);
        InitFonts(std::getenv("ORVANTO_CONFIG_DIR"));
    }
    static void TearDownTestSuite() { CloseFonts(); }
    void SetUp() override { CurrentTextTransform() = {}; }
    // The bounding box of pixels that are not the background colour 0.
    static PixelRect Ink(const Bitmap& b) {
        // Starts inverted, so a bitmap without ink returns x2 and y2 of -1, the value the tests
        // use for nothing drawn.
        PixelRect r{b.Width(), b.Height(), -1, -1};
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                if (b.Pixel(x, y) != 0) {
                    r.x1 = std::min(r.x1, x), r.y1 = std::min(r.y1, y);
                    r.x2 = std::max(r.x2, x), r.y2 = std::max(r.y2, y);
                }
        return r;
    }
};

TEST_F(FontsTest, SlotSizesFollowTheCellHeight) {
    struct Case {
        int slot, cell_height, width, height, pixels;
    };
    // Slots -3 and 99 lie outside the slot range and still get a size. Slot 2 is 15 pixels at cell
    // heights 8 and 10 alike, so the size is not a plain multiple of the cell height.
    for (const Case& c : {Case{2, 10, 800, 600, 15}, Case{2, 4, 320, 240, 8}, Case{2, 8, 800, 480, 15},
                          Case{5, 8, 800, 480, 23}, Case{6, 12, 960, 720, 46}, Case{7, 12, 1360, 720, 17},
                          Case{-3, 10, 800, 600, 11}, Case{99, 10, 800, 600, 14}})
        EXPECT_EQ(FontPixelSize(c.slot, c.cell_height, c.width, c.height), c.pixels)
            << c.slot << " " << c.width;
    EXPECT_EQ(FixedMul(0x10000, 0x18000), 0x18000);
    EXPECT_EQ(FixedMul(3, 0x8000), 2);  // 1.5 rounds to 2
}

TEST_F(FontsTest, MeasuresWithTheLineHeightAndClampsSlots) {
    for (int slot = 0; slot < kFontSlots; ++slot) {
        const FontMetrics& m = FontSlotMetrics(slot);
        // Both ends count, hence the 1: an ascender of 12 with a descender of -3 makes 16 rows.
        EXPECT_EQ(m.line_height, m.ascender - m.descender + 1);
        EXPECT_GT(m.ascender, 0);
    }
    EXPECT_LT(FontSlotHeight(0), FontSlotHeight(6));
    EXPECT_EQ(TtfTextSize("", 2).width, 0);
    EXPECT_EQ(TtfTextSize("", 2).height, FontSlotHeight(2));
    EXPECT_GT(TtfTextWidth(2, "Total"), TtfTextWidth(2, "Tot"));
    EXPECT_EQ(TtfTextWidth(7, "iiii"), TtfTextWidth(7, "MMMM"));  // fixed pitch
    EXPECT_EQ(TtfTextWidth(-5, "abc"), TtfTextWidth(0, "abc"));
    EXPECT_EQ(TtfTextWidth(12, "abc"), TtfTextWidth(7, "abc"));
    EXPECT_EQ(NearestFontSlot(FontSlotHeight(4)), 4);
    EXPECT_EQ(NearestFontSlot(1), 0);
    // Control characters have no glyph; accented letters of the code page have one.
    EXPECT_EQ(GetFontGlyph(2, 9).advance, 0);
    EXPECT_GT(GetFontGlyph(2, UnicodeToProgram(0xE7)).mask.Width(), 0);
    EXPECT_GT(GetFontGlyph(2, UnicodeToProgram(0x20AC)).advance, 0);
}

TEST_F(FontsTest, BothFontsCoverThePrintableCodePageAndFitTheirRows) {
    const CodePage* page = FindCodePage(kProgramCodePage);
    ASSERT_NE(page, nullptr);
    for (const int slot : {2, kMonospaceSlot}) {
        const FontMetrics& m = FontSlotMetrics(slot);
        for (int byte = 33; byte < 256; ++byte) {
            const int32_t code_point = page->code_points[byte];
            // Code points up to the space, the placeholder byte and the range 0x7F to 0xA0
            // (delete, further controls, no-break space) need no visible glyph.
            if (code_point <= 32 || byte == kNoCharacterByte || (code_point >= 0x7F && code_point < 0xA1))
                continue;
            const FontGlyph& g = GetFontGlyph(slot, static_cast<uint8_t>(byte));
            EXPECT_GT(g.advance, 0) << "slot " << slot << " U+" << std::hex << code_point;
            // The glyph stays within the line: from the ascender down to the descender.
            EXPECT_LE(g.top, m.ascender + 2) << "slot " << slot << " U+" << std::hex << code_point;
            // The glyph top and the descender count upwards, so top minus the mask height is the
            // glyph's lower edge; two pixels of overshoot are allowed at either end.
            EXPECT_GE(g.top - g.mask.Height(), m.descender - 2)
                << "slot " << slot << " U+" << std::hex << code_point;
        }
    }
}

TEST_F(FontsTest, GlyphsAreRenderedOncePerSlot) {
    (void)TtfTextWidth(3, "cache me");
    // The measuring above has already rendered these characters for slot 3, so the five drawings
    // below must find them ready and leave the count alone.
    const int before = RenderedGlyphCount();
    Bitmap b(200, 40, 1);
    b.ResetClip();
    for (int i = 0; i < 5; ++i) b.OutText(0, 0, 3, 255, 0, "cache me");
    EXPECT_EQ(RenderedGlyphCount(), before);
}

TEST_F(FontsTest, AlignmentPlacesTheTextsLastColumnAndBottomRowAtThePoint) {
    Bitmap b(300, 100, 1);
    b.ResetClip();
    b.Clear(0);
    b.OutText(200, 80, 4, 255, kAlignRight | kAlignBottom, "Hg");
    const PixelRect ink = Ink(b);
    const TextSize size = TtfTextSize("Hg", 4);
    EXPECT_LE(ink.x2, 200);
    EXPECT_GE(ink.x2, 200 - 3);  // the last glyph's own right bearing
    EXPECT_LE(ink.y2, 80);
    // The point is the last column inside the text box, so a box 30 wide that ends at 200 starts
    // at 200 + 1 - 30 = 171.
    EXPECT_GE(ink.x1, 200 + 1 - size.width);
    EXPECT_GE(ink.y1, 80 + 1 - size.height);
}

TEST_F(FontsTest, NothingIsDrawnOutsideTheClipAndTheClipIsKept) {
    Bitmap b(100, 50, 1);
    b.ResetClip();
    b.Clear(0);
    b.ClipPush(0, 0, 40, 20);
    b.OutText(60, 30, 2, 255, 0, "out");
    const PixelRect clip = b.Clip();
    b.ClipPop();
    EXPECT_EQ(clip.x2, 40);
    EXPECT_EQ(clip.y2, 20);
    EXPECT_EQ(Ink(b).x2, -1);
    b.OutTextShade(0, 0, 2, 0, "shade", 0);
    EXPECT_EQ(Ink(b).x2, -1);
}

TEST_F(FontsTest, WideAndTurnedTextUseOneScaledMask) {
    Bitmap plain(400, 200, 1), wide(400, 200, 1), turned(400, 200, 1);
    for (Bitmap* b : {&plain, &wide, &turned}) {
        b->ResetClip();
        b->Clear(0);
    }
    plain.OutText(10, 10, 2, 255, 0, "WIDE");
    CurrentTextTransform().scale_x = 2;
    wide.OutText(10, 10, 2, 255, 0, "WIDE");
    // Replacing the whole transform also undoes the doubled width; the third value turns the text
    // so that width and height change places.
    CurrentTextTransform() = {1, 1, 3};
    turned.OutText(10, 10, 2, 255, 0, "WIDE");
    const PixelRect p = Ink(plain), w = Ink(wide), t = Ink(turned);
    EXPECT_NEAR(w.x2 - w.x1 + 1, 2 * (p.x2 - p.x1 + 1), 3);
    EXPECT_EQ(w.y2 - w.y1, p.y2 - p.y1);
    EXPECT_NEAR(t.y2 - t.y1, p.x2 - p.x1, 1);
    EXPECT_NEAR(t.x2 - t.x1, p.y2 - p.y1, 1);
}

TEST_F(FontsTest, ShadowsUnlessTheSkinOutlinesText) {
    Bitmap b(200, 40, 3);
    b.ResetClip();
    b.Clear(255);  // white: the shadow darkens it
    b.OutTextShadow(10, 5, 3, 0, 0, "I");
    bool shaded = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) {
            const Rgb c = b.GetRGB(x, y);
            if (c.red > 40 && c.red < 220) shaded = true;
        }
    EXPECT_TRUE(shaded);
    int calls = 0;
    // Returning true tells OutTextShadow that the text is drawn, so it adds nothing itself. The
    // lambda holds a reference to calls and has to be removed before this function ends.
    SetSkinTextDrawer([&](Bitmap&, int, int, int, int, std::string_view, int) { return ++calls > 0; });
    Bitmap c(50, 20, 1);
    c.ResetClip();
    c.Clear(0);
    c.OutTextShadow(0, 0, 3, 0, 255, "I");
    SetSkinTextDrawer(nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Ink(c).x2, -1);
}

}  // namespace

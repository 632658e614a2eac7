/*
 * Checks how a skin is read and painted, from single values up to whole frames. The value and
 * picture tests call the parsing, scaling and recolouring code directly, with numbers worked out
 * by hand. The shipped skin is loaded in several display modes and painted into a bitmap, while
 * TestSkin writes a small sheet and XML document of its own to try odd sizes, an old version and
 * missing files. Screen depth and geometry are global state, so a test that loads a skin sets the
 * mode first, through UseMode or the fixture's SetUp.
 */
#include "ui/skin/skin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/trees/xml_node.h"
#include "support/temp_folder.h"
#include "ui/graphics/palette.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/window.h"

namespace {

void UseMode(int index) {
    SetScreenDepth(3);
    SetScreenGeometry(kDisplayModes[index], false);
}

// The result is a prefix, not a folder: file names are joined straight to it, so it ends in "@"
// where the prefix of TestSkin ends in a slash. Without the environment variable the path is
// relative to the working directory.
std::string ShippedPrefix() {
    const char* dir = std::getenv("ORVANTO_CONFIG_DIR");
    return std::string(dir != nullptr ? dir : "config") + "/orvtsc00.301@";
}

// The triple is written red first but stored with red in the low byte, so #FF8000 becomes
// 0x0080FF. A missing #, a wrong digit, a short triple, an empty text and a plain "0" all give -1.
TEST(SkinValues, ColoursReadAsNumbersOrBlueHighHexTriples) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"123", 123},          {"-7", -7},     {"#FF8000", 0x0080FF},
                 {"#0a0b0c", 0x0C0B0A}, {"FFFFFF", -1}, {"0", -1},
                 {"#GG0000", -1},       {"#FFF", -1},   {"", -1}};
    for (const Case& c : cases) EXPECT_EQ(ParseSkinColour(c.text), c.value) << c.text;
}

TEST(SkinValues, VariantIsTheClosestWidthNotBelowTheScreen) {
    // The lambda copies the initializer_list but not the array behind it, which lives until the
    // end of the full expression. The predicate must therefore be used in the same expression that
    // makes it, as the calls below do.
    auto only = [](std::initializer_list<int> widths) {
        return [widths](int w) {
            for (int x : widths)
                if (x == w) return true;
            return false;
        };
    };
    EXPECT_EQ(ChooseVariantWidth(800, 600, only({640, 960})), 960);
    EXPECT_EQ(ChooseVariantWidth(800, 600, only({640})), 640);
    // 1360 is on offer and still 960 is expected, so the width alone does not decide: 960 by 720
    // is the 4:3 size for this height.
    EXPECT_EQ(ChooseVariantWidth(1360, 720, only({640, 800, 960, 1360})), 960);
    EXPECT_EQ(ChooseVariantWidth(600, 800, only({640, 800, 960})), 800);  // turned: the longer side
    EXPECT_EQ(ChooseVariantWidth(800, 600, only({})), 0);
}

TEST(SkinValues, ScaleRoundsHalfAwayFromZero) {
    // The horizontal ratio is 17/12, so 6 becomes 8.5 and then 9, and -6 becomes -9. The vertical
    // ratio is 12/12 and leaves 7 alone; one differing axis is enough for the scale not to be the
    // identity.
    SkinScale scale{12, 12, 17, 12};
    EXPECT_EQ(scale.X(6), 9);  // 8.5
    EXPECT_EQ(scale.X(-6), -9);
    EXPECT_EQ(scale.Y(7), 7);
    EXPECT_FALSE(scale.IsIdentity());
}

TEST(SkinPictures, RecolourMixesTheThreeColoursByTheirWeights) {
    Bitmap picture(3, 1, 3);
    uint8_t* p = picture.Row(0);
    // One pixel per colour: byte 0 weighs the first colour, byte 1 the second, byte 2 the third.
    // The expected values fit a product divided by 256 and cut off: 0x10 * 255 / 256 gives 0x0F,
    // and 255 * 128 / 256 gives 127.
    const uint8_t weights[9] = {255, 0, 0, 0, 255, 0, 0, 0, 128};
    std::copy(weights, weights + 9, p);
    Skin::Recolour(picture, 0x102030, 0x405060, 0xFFFFFF, 1.0);
    // Byte k takes byte 2 - k of the colours (blue high): window 0x102030 gives blue 0x10.
    EXPECT_EQ(p[0], 0x0F);
    EXPECT_EQ(p[1], 0x1F);
    EXPECT_EQ(p[2], 0x2F);
    EXPECT_EQ(p[3], 0x3F);
    EXPECT_EQ(p[5], 0x5F);
    EXPECT_EQ(p[6], 127);
    EXPECT_EQ(p[8], 127);
}

TEST(SkinPictures, StrongRedBecomesTransparencyAndLeavesThePicture) {
    Bitmap picture(4, 1, 3);
    // Both sides of the limit: 128 stays in the picture with mask 0, while 129 moves to the mask
    // and leaves red 0. Near the top the mask saturates, so 246 becomes 255.
    const int reds[4] = {128, 129, 200, 246};
    for (int x = 0; x < 4; ++x) picture.Row(0)[x * 3 + 2] = static_cast<uint8_t>(reds[x]);
    Bitmap mask = Skin::SplitHighlightMask(picture, 1.0);
    // The loop below reads the mask at one byte per pixel, so another depth has to stop the test
    // here.
    ASSERT_EQ(mask.Depth(), 1);
    const int expected_mask[4] = {0, 129, 200, 255};
    const int expected_red[4] = {128, 0, 0, 0};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(mask.Row(0)[x], expected_mask[x]) << x;
        EXPECT_EQ(picture.Row(0)[x * 3 + 2], expected_red[x]) << x;
    }
}

// The skin that ships with the program, on every screen size: it loads, its frames fit the real
// cells (also where the design cell is not the real one) and its buttons have round corners.
class ShippedSkin : public testing::TestWithParam<int> {};

TEST_P(ShippedSkin, LoadsWithFramesButtonsAndRoundCorners) {
    UseMode(GetParam());
    Skin skin;
    ASSERT_TRUE(skin.Load(ShippedPrefix().c_str(), ThemeColours{}, 0));
    ASSERT_TRUE(skin.HasFrames());
    EXPECT_EQ(skin.TileColumns(), 16);
    EXPECT_EQ(skin.TileRows(), 14);
    EXPECT_EQ(skin.TileKind(0, 0), Skin::kTranslucentTile);
    EXPECT_EQ(skin.TileKind(15, 13), Skin::kTranslucentTile);
    EXPECT_EQ(skin.TileKind(5, 5), Skin::kOpaqueTile);
    EXPECT_EQ(skin.TileKind(3, 1), Skin::kOpaqueTile);
    EXPECT_NE(skin.OutlineStyle(), nullptr);
    EXPECT_TRUE(skin.PaintsInactive());
    EXPECT_GE(skin.FrameShade(), 0);

    Bitmap target(ScreenWidth, ScreenHeight, 3);
    // White is the marker for untouched pixels: a corner that is still white after painting lies
    // outside the rounded shape.
    target.Clear(kWhite);
    ASSERT_TRUE(skin.PaintNinePart(target, 10, 10, 12, 8, SkinButtonState::Up));
    // Twelve columns from 10 end before column 22 and eight rows before row 18, so x2 and y2 are
    // the last pixels inside the button.
    int x1 = CellX(10), y1 = CellY(10), x2 = CellX(22) - 1, y2 = CellY(18) - 1;
    EXPECT_EQ(target.GetRGB(x1, y1), (Rgb{255, 255, 255})) << "corner";
    EXPECT_EQ(target.GetRGB(x2, y2), (Rgb{255, 255, 255})) << "corner";
    Rgb face = target.GetRGB((x1 + x2) / 2, (y1 + y2) / 2);
    EXPECT_LT(face.red + face.green + face.blue, 3 * 128) << "a dark face";
    // The inside is one flat colour: no seams between the tiled cells.
    for (int x = x1 + 2 * CellWidth; x < x2 - 2 * CellWidth; ++x)
        EXPECT_EQ(target.GetRGB(x, (y1 + y2) / 2), face) << x;
    // Two cells at either end are left out, so that the border and its shading are not compared
    // with the face.
    for (int y = y1 + 2 * CellHeight; y < y2 - 2 * CellHeight; ++y)
        EXPECT_EQ(target.GetRGB((x1 + x2) / 2, y), face) << y;
}

INSTANTIATE_TEST_SUITE_P(EveryMode, ShippedSkin, testing::Values(0, 1, 3, 4, 5, 6));

TEST(SkinFrames, EveryCellGetsTheSameTileEachTimeWithinTheSheet) {
    UseMode(1);
    Skin skin;
    ASSERT_TRUE(skin.Load(ShippedPrefix().c_str(), ThemeColours{}, 0));
    Window window(5, 5, 30, 20, "Frame");
    window.title_tab_width = 12;
    for (int y = 0; y < window.FrameRows(); ++y)
        for (int x = 0; x < window.FrameColumns(); ++x) {
            FrameTile tile = skin.FrameShape(window, x, y);
            FrameTile again = skin.FrameShape(window, x, y);
            EXPECT_EQ(tile.tx, again.tx);
            EXPECT_EQ(tile.ty, again.ty);
            EXPECT_GE(tile.tx, 0);
            EXPECT_LT(tile.tx, 16);
            EXPECT_GE(tile.ty, 0);
            EXPECT_LT(tile.ty, 14);
            // For a height of 20 these are frame rows 5 to 21, the sides of the window, which may
            // only use sheet rows 5 to 11.
            if (y > 4 && y < window.height + 2) {
                EXPECT_TRUE(tile.ty >= 5 && tile.ty <= 11) << y;
            }
        }
    EXPECT_EQ(skin.FrameShape(window, 0, 0).tx, 0);
    // The frame adds two columns and four rows to the window's size, so for 30 by 20 the last cell
    // is (31, 23), and it takes the last tile of the 16 by 14 sheet.
    EXPECT_EQ(skin.FrameShape(window, window.width + 1, window.height + 3).tx, 15);
    EXPECT_EQ(skin.FrameShape(window, window.width + 1, window.height + 3).ty, 13);
    EXPECT_EQ(skin.FrameShape(window, 0, 0).kind, Skin::kTranslucentTile);
}

// A skin written for the test: one sheet of the given size in cells of 10 pixels.
class TestSkin : public testing::Test {
  protected:
    // Mode 1 goes with the sections ending in 800 and the cells of 10 pixels that Document writes.
    void SetUp() override { UseMode(1); }

    // Writes the sheet to the folder and returns the parsed document that names it, both as focus
    // picture and as alpha. The default version is one that Load accepts; 2014 is refused. The
    // result can be empty, so callers assert it before use.
    std::optional<XmlNode> Document(int sheet_columns, int sheet_rows, int version = 2015) {
        Bitmap sheet(sheet_columns * 10, sheet_rows * 10, 3);
        sheet.Clear(100);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(sheet.SaveBmp((folder / "sheet.bmp").c_str(), false));
        std::string xml = "<?xml version=\"1.0\"?><skin><options><version>" + std::to_string(version) +
                          "</version></options>"
                          "<BITMAPS800><sheet><file>sheet.bmp</file></sheet></BITMAPS800>"
                          "<WINDOW800><focusbmp>sheet</focusbmp><alpha>sheet</alpha></WINDOW800></skin>";
        return XmlNode::Parse(xml, {.report_errors = false, .force_xml = true});
    }
    std::string Prefix() const { return folder.Path() + "/"; }

    TempFolder folder;
};

// The sheet of 200 by 150 pixels is larger than needed in both directions; the extra four columns
// and one row are ignored.
TEST_F(TestSkin, SheetWiderThanSixteenCellsUsesSixteenColumns) {
    std::optional<XmlNode> document = Document(20, 15);
    ASSERT_TRUE(document);
    Skin skin;
    ASSERT_TRUE(skin.Load(*document, Prefix().c_str(), ThemeColours{}, 0));
    EXPECT_TRUE(skin.HasFrames());
    EXPECT_EQ(skin.TileColumns(), 16);
    EXPECT_EQ(skin.TileRows(), 14);
}

// Seven columns are too few for frames, but that is no load error: Load succeeds and FrameShape
// answers with an opaque tile in column 0.
TEST_F(TestSkin, SheetUnderEightTilesLeavesThePlainFrame) {
    std::optional<XmlNode> document = Document(7, 10);
    ASSERT_TRUE(document);
    Skin skin;
    ASSERT_TRUE(skin.Load(*document, Prefix().c_str(), ThemeColours{}, 0));
    EXPECT_FALSE(skin.HasFrames());
    Window window(0, 0, 10, 10, "");
    EXPECT_EQ(skin.FrameShape(window, 3, 6).tx, 0);
    EXPECT_EQ(skin.FrameShape(window, 3, 6).kind, Skin::kOpaqueTile);
}

TEST_F(TestSkin, OldMissingOrForeignFilesAreRefused) {
    std::optional<XmlNode> old = Document(16, 14, 2014);
    ASSERT_TRUE(old);
    Skin skin;
    EXPECT_FALSE(skin.Load(*old, Prefix().c_str(), ThemeColours{}, 0));
    EXPECT_FALSE(skin.HasFrames());
    EXPECT_FALSE(skin.Load(Prefix().c_str(), ThemeColours{}, 0));  // no skin.xml here
    // Written only now, since the check before it needs the file to be absent. This one tests a
    // file that exists but holds no skin.
    TempFolder::Write(folder / "skin.xml", "not a skin at all");
    EXPECT_FALSE(skin.Load(Prefix().c_str(), ThemeColours{}, 0));
}

TEST_F(TestSkin, MissingPictureLeavesThatPartPlain) {
    std::optional<XmlNode> document = Document(16, 14);
    ASSERT_TRUE(document);
    // The document is already parsed and still names the sheet, so Load meets a reference to a
    // file that is gone.
    std::remove((folder / "sheet.bmp").c_str());
    Skin skin;
    ASSERT_TRUE(skin.Load(*document, Prefix().c_str(), ThemeColours{}, 0));
    EXPECT_FALSE(skin.HasFrames());
    Bitmap target(100, 100, 3);
    EXPECT_FALSE(skin.PaintNinePart(target, 0, 0, 6, 6, SkinButtonState::Up));
    EXPECT_FALSE(skin.PaintBackground(target, 0, 0, 99, 99));
}

}  // namespace

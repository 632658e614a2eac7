// The maintenance font sheet: every slot's characters in their own white cell.
#include "ui/window/font_sheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "foundation/codepage/code_pages.h"
#include "ui/fonts/fonts.h"
#include "ui/graphics/palette.h"
#include "ui/screen/screen_geometry.h"

namespace {

// Counts the pixels that are not white in one cell of 40 by 50, with (x, y) as its top left
// corner.
int InkIn(const Bitmap& sheet, int x, int y) {
    int ink = 0;
    for (int j = 0; j < 50; ++j)
        for (int i = 0; i < 40; ++i) ink += sheet.Pixel(x + i, y + j) != kWhite;
    return ink;
}

TEST(FontSheetTest, EachCharacterOfEachSlotHasItsCell) {
    ASSERT_TRUE(InitCodePages());
    SetScreenGeometry(kDisplayModes[1], false);
    InitFonts(std::getenv("ORVANTO_CONFIG_DIR"));
    ASSERT_TRUE(FontsLoaded());
    Bitmap sheet = DrawFontSheet();
    // 32 characters of 40 pixels make the width. A slot has 224 characters from code 32 on, so 7
    // rows of 50 pixels; eight slots give 2800.
    EXPECT_EQ(sheet.Width(), 1280);
    EXPECT_EQ(sheet.Height(), 2800);
    EXPECT_EQ(sheet.Depth(), 1);
    EXPECT_EQ(InkIn(sheet, 0, 0), 0) << "the space is blank";
    EXPECT_GT(InkIn(sheet, ('A' - 32) % 32 * 40, ('A' - 32) / 32 * 50), 0);
    // Index 7 * 224 + 33 = 1601 gives column 1 and row 50, so the cell starts at (40, 2500). The
    // same letter of slot 0 starts at (40, 50).
    int last_slot_a = 7 * 224 + ('A' - 32);
    EXPECT_GT(InkIn(sheet, last_slot_a % 32 * 40, last_slot_a / 32 * 50),
              InkIn(sheet, ('A' - 32) % 32 * 40, ('A' - 32) / 32 * 50))
        << "slot 7 is larger than slot 0";
    // Per process, so that test runs of other checkouts at the same time do not meet.
    auto folder = std::filesystem::temp_directory_path() / ("orvanto_font_sheet_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string path = (folder / "fonts.bmp").string();
    EXPECT_TRUE(SaveFontSheet(path.c_str()));
    EXPECT_EQ(std::filesystem::file_size(path), sheet.BmpFileSize(false));
    // The folder "missing" was never created, so saving has to report failure.
    EXPECT_FALSE(SaveFontSheet((folder / "missing" / "fonts.bmp").string().c_str()));
    std::filesystem::remove_all(folder);
    CloseFonts();
}

}  // namespace

/*
 * Draws every font slot's characters into one bitmap, slot after slot, and can save it as a
 * picture file.
 */
#include "ui/window/font_sheet.h"

#include "ui/graphics/palette.h"

namespace {
constexpr int kCellWidth = 40;
constexpr int kCellHeight = 50;
constexpr int kCellsPerRow = 32;
constexpr int kFirstCharacter = 32;
constexpr int kCharacters = 256 - kFirstCharacter;
constexpr int kSlots = 8;
}  // namespace

Bitmap DrawFontSheet() {
    Bitmap sheet(kCellWidth * kCellsPerRow, kCellHeight * kSlots * kCharacters / kCellsPerRow, 1);
    sheet.Clear(kWhite);
    for (int slot = 0; slot < kSlots; ++slot) {
        for (int c = 0; c < kCharacters; ++c) {
            // A slot fills exactly 7 rows (224 / 32). Slot 1 with character 65 has c = 33 and
            // index 257, so its cell starts at x = 40, y = 400.
            int index = slot * kCharacters + c;
            int x = (index % kCellsPerRow) * kCellWidth, y = (index / kCellsPerRow) * kCellHeight;
            char text[2] = {static_cast<char>(kFirstCharacter + c), '\0'};
            sheet.OutText(x + 2, y + 2, slot, kBlack, 0, text);
        }
    }
    return sheet;
}

bool SaveFontSheet(const char* path) { return DrawFontSheet().SaveBmp(path, false); }

#pragma once
// The font sheet of the maintenance keys: characters 32-255 of every font slot, one white cell of
// 40 x 50 pixels each, 32 cells a row, in a 1280 x 2800 picture of one byte a pixel.
#include "ui/graphics/bitmap.h"

inline constexpr const char* kFontSheetPath = "bmp\\fonts.bmp";

Bitmap DrawFontSheet();
// Draws the sheet and saves it; false when the file could not be written.
[[nodiscard]] bool SaveFontSheet(const char* path = kFontSheetPath);

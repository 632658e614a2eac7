#pragma once
// Logos and pictures for receipt printers. Pictures are depth-1 Bitmaps in palette terms: colour
// 0 is ink (a printed dot), 255 is paper. The logo table holds 100 slots, loaded once at start-up
// from "config\orvtsc00.8gn" (slot gn: logo n of logo group g); a printer of logo group g prints
// slot g x 10 + (code - 20) for the control codes 20-29.
#include <optional>
#include <string_view>

#include "ui/graphics/bitmap.h"

class FileStream;

inline constexpr int kLogoSlots = 100;
inline constexpr uint8_t kInk = 0;
inline constexpr uint8_t kPaper = 255;

// The picture of a BMP file: 1 bit per pixel (either palette order) or 24 bits (pure black is ink).
// nullopt, after queuing "File does not contain a valid bitmap." (no "BM", or a size that is not
// positive or does not fit in the file) or "File contains neither a valid monochrome nor a 24-bit
// bitmap." (other depths).
std::optional<Bitmap> DecodeBmpPicture(std::string_view bytes);
// The same for the whole of an open file.
std::optional<Bitmap> LoadBmpPicture(FileStream& file);

// Empties the table, then fills each slot whose file reads as a picture.
void LoadLogos();
void FreeLogos();
// The picture of a slot, or null.
const Bitmap* LogoBitmap(int slot);

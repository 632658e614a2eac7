#pragma once
// The two TrueType fonts of the screen, rendered by FreeType: a proportional font in slots 0-6 and
// a fixed-pitch font in slot 7. Slot sizes follow the cell height, so a layout in grid cells reads
// the same on every resolution. Each slot caches its glyphs as 8-bit coverage masks (0 full ink,
// 255 none), rendered on first use and kept until the next reload. Missing or bad font files stop
// the program.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ui/graphics/bitmap.h"

inline constexpr int kFontSlots = 8;
inline constexpr int kMonospaceSlot = 7;
// Nominal sizes of the slots at a cell height of the divisor.
inline constexpr int kFontSlotSizes[kFontSlots] = {11, 13, 15, 17, 22, 29, 38, 14};

struct FontGlyph {
    uint8_t character = 0;
    int advance = 0;  // pixels
    int left = 0;     // bitmap left bearing
    int top = 0;      // from the baseline to the top row
    Bitmap mask;      // 8-bit, 255 minus the coverage; empty for a character without a glyph
};

struct FontMetrics {
    int line_height = 0;  // ascender - descender + 1
    int ascender = 0;
    int descender = 0;
    int height = 0;
};

// A slot number from a caller (API clients set sizes) brought into 0..7.
inline int ClampFontSlot(int slot) { return slot < 0 ? 0 : slot > 7 ? 7 : slot; }

// The pixel size of a slot for a cell height: size x cell height / divisor, halves away from zero;
// the divisor is 8 when the larger screen side is below 480, else 10 (on 800 x 480, slots 0-4 use 8).
int FontPixelSize(int slot, int cell_height, int screen_width, int screen_height);
// 16.16 fixed-point product, rounded to nearest.
int64_t FixedMul(int64_t a, int64_t b);

// Starts the font library and loads the fonts from directory ("config" by default) for the
// present cell grid.
void InitFonts(const char* directory = "config");
void LoadFonts();
// Frees every face and cached glyph, then loads again (after a change of resolution).
void ReloadFonts();
void CloseFonts();
bool FontsLoaded();

const FontMetrics& FontSlotMetrics(int slot);
// The cached glyph of a character byte (program code page), rendered on first use.
const FontGlyph& GetFontGlyph(int slot, uint8_t character);
inline const FontGlyph& GetFontGlyphBySlot(int slot, uint8_t character) {
    return GetFontGlyph(slot, character);
}

struct TextSize {
    int width;   // sum of the advances
    int height;  // the slot's line height
};
TextSize TtfTextSize(std::string_view text, int slot);
int TtfTextWidth(int slot, std::string_view text);
int TtfTextHeight(int slot, std::string_view text);
inline int FontSlotHeight(int slot) { return FontSlotMetrics(slot).line_height; }
inline int FontAscender(int slot) { return FontSlotMetrics(slot).ascender; }
// The slot 0-6 whose line height is nearest to height (the first of equals).
int NearestFontSlot(int height);
// How many glyphs have been rendered since the fonts were loaded (each once per slot).
int RenderedGlyphCount();

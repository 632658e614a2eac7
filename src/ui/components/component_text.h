#pragma once
// The text of the components: measuring and drawing in one of the eight font slots through the font
// module. A recorder may stand in for the fonts (SetComponentFonts), so that a test sees which text
// was written where; an empty member of it falls back to the fonts.
#include <functional>

#include "ui/fonts/text_drawing.h"

class Bitmap;

// Alignments built from the bits of TextAlign.
inline constexpr int kAlignLeftTop = 0;
inline constexpr int kAlignCentred = kAlignCentreX | kAlignCentreY;
inline constexpr int kAlignBottomRight = kAlignRight | kAlignBottom;

struct ComponentFonts {
    std::function<int(int slot, const char* text)> width;
    std::function<int(int slot, const char* text)> height;
    // The text in a palette colour.
    std::function<void(Bitmap& target, int x, int y, int slot, int align, int colour, const char* text)> draw;
    // The text over its shadow.
    std::function<void(Bitmap& target, int x, int y, int slot, int align, int colour, const char* text)>
        draw_shadow;
    // The text darkening (percentage below 0) or brightening what lies below; 0 draws nothing.
    std::function<void(Bitmap& target, int x, int y, int slot, int align, const char* text, int percentage)>
        draw_shade;
};
void SetComponentFonts(ComponentFonts fonts);

// Slots outside 0..7 are clamped.
int TextWidth(int slot, const char* text);
int TextHeight(int slot, const char* text);
void DrawText(Bitmap& target, int x, int y, int slot, int align, int colour, const char* text);
void DrawShadowText(Bitmap& target, int x, int y, int slot, int align, int colour, const char* text);
void DrawShadeText(Bitmap& target, int x, int y, int slot, int align, const char* text, int percentage);

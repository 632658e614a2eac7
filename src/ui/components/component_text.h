#pragma once
// The TrueType text that the components draw: measuring, plain, shadowed and shaded text in one of
// the eight font slots. The font module connects these calls when it loads the fonts; until then
// texts measure 0 and nothing is drawn. Slots outside 0..7 are clamped.
#include <functional>

class Bitmap;

// Text alignment bits: 1 centre x, 2 right, 4 centre y, 8 bottom (5 centres, 10 is bottom right).
enum TextAlign : int {
    kAlignLeftTop = 0,
    kAlignCenterX = 1,
    kAlignRight = 2,
    kAlignCenterY = 4,
    kAlignBottom = 8,
    kAlignCenter = kAlignCenterX | kAlignCenterY,
    kAlignBottomRight = kAlignRight | kAlignBottom,
};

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

int ClampFontSlot(int slot);
int TextWidth(int slot, const char* text);
int TextHeight(int slot, const char* text);
void DrawText(Bitmap& target, int x, int y, int slot, int align, int colour, const char* text);
void DrawShadowText(Bitmap& target, int x, int y, int slot, int align, int colour, const char* text);
void DrawShadeText(Bitmap& target, int x, int y, int slot, int align, const char* text, int percentage);

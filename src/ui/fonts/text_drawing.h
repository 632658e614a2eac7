#pragma once
// Text on a Bitmap (Bitmap::OutText and its variants, defined with the fonts):
// - OutText(x, y, slot, colour, align, text): align bits 1 centre horizontally, 2 right end at x,
//   4 centre vertically, 8 bottom at y (2 wins over 1, 8 over 4). A colour 0-255 is a palette index;
//   below 0 the text shades what lies under it by colour + 256 percent. Nothing outside the clip.
// - DrawText: the same with align before colour. OutTextShade: shading by a percentage (nothing
//   for 0). OutTextShadow: the text over its shadow (shade -50 one pixel down and down-right),
//   unless the skin draws outlined text itself.
// The program-wide text transform widens or turns text for the callers that set it around their
// drawing.
#include <functional>
#include <string_view>

class Bitmap;

enum TextAlign : int {
    kAlignCentreX = 1,
    kAlignRight = 2,
    kAlignCentreY = 4,
    kAlignBottom = 8,
};

struct TextTransform {
    int scale_x = 1;
    int scale_y = 1;
    int rotation = 0;  // 3: turned 90 degrees
};
TextTransform& CurrentTextTransform();

// The skin's outlined text: draws and returns true, or returns false to leave the text to us.
using SkinTextDrawer =
    std::function<bool(Bitmap& bitmap, int x, int y, int slot, int align, std::string_view text, int colour)>;
void SetSkinTextDrawer(SkinTextDrawer drawer);

// Connects the fonts to the screen start-up and the window titles.
void ConnectScreenFonts();

#pragma once
// The TrueType text that the screen start-up and the window frames use: loading the font slots,
// and the title in slot 3 with its shadow. The font module connects these when the fonts are
// built; until then titles measure 0 and are not drawn, and the start-up finds no fonts to load.
#include <functional>

class Bitmap;

inline constexpr int kTitleFontSlot = 3;

struct ScreenFonts {
    // Loads the font slots for the present cell size; false when the font files are missing.
    std::function<bool()> init;
    std::function<void()> reload;
    std::function<void()> close;
    // Pixel width of a text in a slot.
    std::function<int(const char* text, int slot)> text_width;
    // A text with its shadow, top-left at (x, y).
    std::function<void(Bitmap& target, int x, int y, int slot, const char* text, int colour)> draw_shadowed;
};
void SetScreenFonts(ScreenFonts fonts);

int TitleTextWidth(const char* title);
void DrawTitleText(Bitmap& target, int x, int y, const char* title, int colour);
bool StartScreenFonts();
void ReloadScreenFonts();
void CloseScreenFonts();

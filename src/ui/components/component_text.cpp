#include "ui/components/component_text.h"

#include <algorithm>
#include <utility>

namespace {
ComponentFonts fonts;
}

void SetComponentFonts(ComponentFonts value) { fonts = std::move(value); }

int ClampFontSlot(int slot) { return std::clamp(slot, 0, 7); }

int TextWidth(int slot, const char* text) { return fonts.width ? fonts.width(ClampFontSlot(slot), text) : 0; }

int TextHeight(int slot, const char* text) {
    return fonts.height ? fonts.height(ClampFontSlot(slot), text) : 0;
}

void DrawText(Bitmap& target, int x, int y, int slot, int align, int colour, const char* text) {
    if (fonts.draw) fonts.draw(target, x, y, ClampFontSlot(slot), align, colour, text);
}

void DrawShadowText(Bitmap& target, int x, int y, int slot, int align, int colour, const char* text) {
    if (fonts.draw_shadow) fonts.draw_shadow(target, x, y, ClampFontSlot(slot), align, colour, text);
}

void DrawShadeText(Bitmap& target, int x, int y, int slot, int align, const char* text, int percentage) {
    if (percentage != 0 && fonts.draw_shade)
        fonts.draw_shade(target, x, y, ClampFontSlot(slot), align, text, percentage);
}

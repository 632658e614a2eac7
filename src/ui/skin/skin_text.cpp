// Styled text: the layers of a skin's text styles, and the outlined text that replaces shadows.
#include "ui/components/component_text.h"
#include "ui/skin/skin.h"

// Without a style the text is drawn as plain shadowed text. With one, the whole line is drawn once
// per layer in list order, so later layers cover earlier ones.
void DrawStyledText(const TextStyle* style, Bitmap& bitmap, int x, int y, int slot, int align,
                    std::string_view text, int colour) {
    if (style == nullptr) {
        DrawShadowText(bitmap, x, y, slot, align, colour, String(text).CStr());
        return;
    }
    // A string view need not end in a zero byte, so one copy serves every layer.
    String line(text);
    for (const TextLayer& layer : style->layers) {
        // Light layers use their own colour as it stands; elsewhere -1 selects the caller's
        // colour.
        if (layer.effect == TextEffect::Light)
            DrawShadeText(bitmap, x + layer.dx, y + layer.dy, slot, align, line.CStr(), layer.colour);
        else
            DrawText(bitmap, x + layer.dx, y + layer.dy, slot, align,
                     layer.colour == -1 ? colour : layer.colour, line.CStr());
    }
}

// False means nothing was drawn.
bool DrawOutlinedText(Bitmap& bitmap, int x, int y, int slot, int align, std::string_view text, int colour) {
    const TextStyle* style = ActiveSkin().OutlineStyle();
    if (style == nullptr) return false;
    DrawStyledText(style, bitmap, x, y, slot, align, text, colour);
    return true;
}

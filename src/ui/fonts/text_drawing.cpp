/*
 * Draws text into a bitmap from the cached glyph masks, and hands the font functions to the screen
 * as a set of callbacks. Plain, shaded and shadowed text all end in OutText, which aligns the
 * text's box, drops it when nothing would show, then draws glyph by glyph or, when scaled or
 * turned, through one mask. The transform is shared by the whole program and read afresh at each
 * call, so a change lasts until it is set back.
 */
#include "ui/fonts/text_drawing.h"

#include "ui/fonts/fonts.h"
#include "ui/graphics/bitmap.h"
#include "ui/window/title_text.h"

namespace {
TextTransform transform;
SkinTextDrawer& SkinText() {
    static SkinTextDrawer drawer;
    return drawer;
}
constexpr int kShadowShade = -50;
}  // namespace

TextTransform& CurrentTextTransform() { return transform; }
void SetSkinTextDrawer(SkinTextDrawer drawer) { SkinText() = std::move(drawer); }

void Bitmap::OutText(int x, int y, int slot, int colour, int align, std::string_view text) {
    if (text.empty()) return;
    slot = ClampFontSlot(slot);
    const TextTransform& t = transform;
    const int scale_x = t.scale_x < 1 ? 1 : t.scale_x;
    const int scale_y = t.scale_y < 1 ? 1 : t.scale_y;
    const TextSize size = TtfTextSize(text, slot);
    int w = size.width, h = size.height;
    if (t.rotation == 3) std::swap(w, h);
    // Right-aligned text ends on x itself: x = 100 and w = 30 start at 71 and cover 71 to 100.
    if (align & kAlignRight)
        x += 1 - w;
    else if (align & kAlignCentreX)
        x -= w / 2;
    if (align & kAlignBottom)
        y += 1 - h;
    else if (align & kAlignCentreY)
        y -= h / 2;

    // Pushed only to learn what is left of the box; it is popped before drawing, so the glyphs are
    // drawn under the caller's clip.
    ClipPush(x, y, x + scale_x * w, y + scale_y * h);
    const PixelRect visible = Clip();
    ClipPop();
    if (visible.x1 > visible.x2 || visible.y1 > visible.y2) return;

    const int ascender = FontSlotMetrics(slot).ascender;
    if (scale_x == 1 && scale_y == 1 && t.rotation == 0) {
        for (const char c : text) {
            const FontGlyph& g = GetFontGlyph(slot, static_cast<uint8_t>(c));
            if (g.mask.Width() > 0) DrawMaskColour(x + g.left, y + ascender - g.top, g.mask, colour);
            x += g.advance;
        }
        return;
    }
    // Scaled or turned: the whole text becomes one mask first.
    Bitmap mask(size.width * scale_x, size.height * scale_y, 1);
    mask.ResetClip();
    mask.Clear(255);
    int pen = 0;
    for (const char c : text) {
        const FontGlyph& g = GetFontGlyph(slot, static_cast<uint8_t>(c));
        // The pen stays in unscaled pixels and is multiplied here: at scale 2, pen 10 and left 1
        // land at 22.
        if (g.mask.Width() > 0)
            mask.StretchBlit(scale_x * (pen + g.left), -(g.top - ascender) * scale_y,
                             g.mask.Width() * scale_x, g.mask.Height() * scale_y, g.mask, 0, 0,
                             g.mask.Width(), g.mask.Height(), false);
        pen += g.advance;
    }
    if (t.rotation == 3) {
        // A quarter turn swaps the sides, so a 60 x 19 mask needs a 19 x 60 bitmap.
        Bitmap turned(mask.Height(), mask.Width(), 1);
        turned.ResetClip();
        turned.Clear(255);
        turned.RotatedBlit(0, 0, mask, 0, 0, mask.Width(), mask.Height(), 90);
        DrawMaskColour(x, y, turned, colour);
        return;
    }
    DrawMaskColour(x, y, mask, colour);
}

void Bitmap::DrawText(int x, int y, int slot, int align, int colour, std::string_view text) {
    OutText(x, y, slot, colour, align, text);
}

void Bitmap::OutTextShade(int x, int y, int slot, int align, std::string_view text, int percentage) {
    if (percentage == 0) return;
    // The shade travels in the colour argument, moved down by 256: -50 arrives as -306.
    OutText(x, y, slot, percentage - 256, align, text);
}

void Bitmap::OutTextShadow(int x, int y, int slot, int align, int colour, std::string_view text) {
    // A skin drawer that returns true has done the whole job; otherwise the two shadow copies go
    // first, so that the text covers them.
    if (SkinText() && SkinText()(*this, x, y, slot, align, text, colour)) return;
    OutText(x, y + 1, slot, kShadowShade - 256, align, text);
    OutText(x + 1, y + 1, slot, kShadowShade - 256, align, text);
    OutText(x, y, slot, colour, align, text);
}

void ConnectScreenFonts() {
    ScreenFonts link;
    link.init = [] {
        InitFonts();
        return FontsLoaded();
    };
    link.reload = [] { ReloadFonts(); };
    link.close = [] { CloseFonts(); };
    link.text_width = [](const char* text, int slot) { return TtfTextWidth(slot, text); };
    link.draw_shadowed = [](Bitmap& target, int x, int y, int slot, const char* text, int colour) {
        target.OutTextShadow(x, y, slot, 0, colour, text);
    };
    SetScreenFonts(std::move(link));
}

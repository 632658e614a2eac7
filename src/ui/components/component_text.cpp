/*
 * Sends each measuring or drawing call to the matching member of one shared recorder, or to the
 * real fonts when that member is empty. The slot is clamped before the choice, so both sides
 * receive the same slot number.
 */
#include "ui/components/component_text.h"

#include <utility>

#include "ui/fonts/fonts.h"
#include "ui/graphics/bitmap.h"

namespace {
ComponentFonts recorder;
}

// Replaces all five functions together; passing a default-constructed ComponentFonts brings the
// real fonts back.
void SetComponentFonts(ComponentFonts fonts) { recorder = std::move(fonts); }

int TextWidth(int slot, const char* text) {
    slot = ClampFontSlot(slot);
    // Width and height are tested separately, so a recorder that sets only one of them mixes its
    // measure with the real fonts' other one.
    return recorder.width ? recorder.width(slot, text) : TtfTextWidth(slot, text);
}

int TextHeight(int slot, const char* text) {
    slot = ClampFontSlot(slot);
    return recorder.height ? recorder.height(slot, text) : TtfTextHeight(slot, text);
}

void DrawText(Bitmap& target, int x, int y, int slot, int align, int colour, const char* text) {
    slot = ClampFontSlot(slot);
    if (recorder.draw)
        recorder.draw(target, x, y, slot, align, colour, text);
    else
        target.DrawText(x, y, slot, align, colour, text);
}

void DrawShadowText(Bitmap& target, int x, int y, int slot, int align, int colour, const char* text) {
    slot = ClampFontSlot(slot);
    if (recorder.draw_shadow)
        recorder.draw_shadow(target, x, y, slot, align, colour, text);
    else
        target.OutTextShadow(x, y, slot, align, colour, text);
}

void DrawShadeText(Bitmap& target, int x, int y, int slot, int align, const char* text, int percentage) {
    // Leaves before the recorder is consulted, so a test's recorder gets no call for 0 percent.
    if (percentage == 0) return;
    slot = ClampFontSlot(slot);
    if (recorder.draw_shade)
        recorder.draw_shade(target, x, y, slot, align, text, percentage);
    else
        target.OutTextShade(x, y, slot, align, text, percentage);
}

/*
 * Holds the connected font functions and forwards title and start-up calls to them, tolerating any
 * that are unset.
 */
#include "ui/window/title_text.h"

#include "foundation/log/log.h"

namespace {
ScreenFonts fonts;
}

// Replaces the whole set, so a member left empty in new_fonts disconnects the earlier function.
void SetScreenFonts(ScreenFonts new_fonts) { fonts = std::move(new_fonts); }

int TitleTextWidth(const char* title) {
    return fonts.text_width ? fonts.text_width(title, kTitleFontSlot) : 0;
}

void DrawTitleText(Bitmap& target, int x, int y, const char* title, int colour) {
    if (fonts.draw_shadowed) fonts.draw_shadowed(target, x, y, kTitleFontSlot, title, colour);
}

bool StartScreenFonts() {
    if (!fonts.init) {
        Log(LogCategory::Flow, 1, "no font module: text is not drawn");
        return true;
    }
    return fonts.init();
}

void ReloadScreenFonts() {
    if (fonts.reload) fonts.reload();
}

void CloseScreenFonts() {
    if (fonts.close) fonts.close();
}

#include "ui/about/about_screen.h"

#include <utility>

#include "foundation/codepage/code_pages.h"
#include "foundation/core/version.h"
#include "foundation/translation/translate.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/component_text.h"
#include "ui/components/draw_panel.h"
#include "ui/components/memo.h"
#include "ui/graphics/glyphs.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kEulaCode = 2;
constexpr int kOkCode = 1;
constexpr int kEnterKey = 28;
constexpr int kVersionColour = 84;
constexpr int kTransceiverColour = 86;
constexpr int kGlowShade = -20;

std::function<std::optional<String>()>& TransceiverSource() {
    static std::function<std::optional<String>()> source;
    return source;
}

String TransceiverLine() {
    std::optional<String> version = TransceiverSource() ? TransceiverSource()() : std::nullopt;
    if (!version) return String(Translate("Transceiver firmware not found"));
    return TranslateFormat("Transceiver firmware version: %s", version->CStr());
}

// The banner with a glow: darkened copies at every offset of -2..2 but the corners, then the
// banner itself on top.
void DrawGlowingBanner(Bitmap& screen, int x, int y) {
    const GlyphSet& banner = GetGlyph(kGlyphWordMark);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (std::abs(dx) != 2 || std::abs(dy) != 2) banner.DrawShade(screen, x + dx, y + dy, kGlowShade);
    banner.Draw(screen, x, y);
}

void ShowAgreement() {
    Window window(1, 1, 56, 44, Translate("License Agreement"));
    Memo memo(&window, 1, 1, 54, 35, "", Component::kNoCode);
    memo.SetReadOnly(true);
    if (std::optional<String> text = String::LoadFile("config\\eula_accepted.txt"))
        memo.SetText(Utf8ToProgram(text->View()).CStr());
    Button ok(&window, 45, 37, 10, 6, "OK", kOkCode, 0x1FF, kEnterKey);
    window.Center(false);
    while (PendingToolbarCommand == kToolbarNone)
        if (Window::DoEvents(&window, 1, 0, 0) == kOkCode) break;
    window.hide();
}

}  // namespace

void SetTransceiverVersionSource(std::function<std::optional<String>()> source) {
    TransceiverSource() = std::move(source);
}

void ShowAbout() {
    Window window(2, 10, 58, 36, Translate("About Orvanto Calder"));
    String transceiver = TransceiverLine();
    DrawPanel panel(&window, 1, 14, 56, 9, 0, Component::kNoCode, [&](int, int x, int y, int, int) {
        Bitmap& screen = ScreenBitmap;
        GetGlyph(kGlyphLogo).Draw(screen, x + 48 * CellWidth, y + 2 * CellHeight);
        DrawGlowingBanner(screen, x + 5 * CellWidth, y + 2 * CellHeight);
        DrawText(screen, x + 42 * CellWidth + 12, y + 4 * CellHeight + 7, 1, kAlignCentreX, kVersionColour,
                 VersionString());
        DrawShadowText(screen, x + CellWidth, y + 7 * CellHeight + 4, 0, kAlignLeftTop, kTransceiverColour,
                       transceiver.CStr());
    });
    Bevel upper(&window, 1, 24, 56, 8, 1, 1);
    Bevel lower(&window, 1, 33, 56, 2, 1, 1);
    Button eula(&window, 35, 25, 10, 6, "EULA", kEulaCode, 255, 0);
    window.Center(false);
    while (PendingToolbarCommand == kToolbarNone)
        if (Window::DoEvents(&window, 1, 0, 0) == kEulaCode) ShowAgreement();
    window.hide();
    if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
}

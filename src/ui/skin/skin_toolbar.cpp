// The toolbar painter: seven buttons with icon, caption and key name, the console with the clock
// and the three status LEDs, and the logo strip; with pictures from the skin or drawn fallbacks.
#include <algorithm>
#include <ctime>

#include "data/params/parameters.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "foundation/trees/xml_node.h"
#include "ui/components/component_text.h"
#include "ui/graphics/glyphs.h"
#include "ui/input/keyboard_layout.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/skin/skin.h"
#include "ui/window/toolbar_state.h"

namespace {

constexpr int kButtonColumns = 8;
constexpr int kButtonRows = 7;
constexpr int kLedColour = 30;
constexpr int kBusyColour = 180;
constexpr int kFallbackShade = -40;
const char* const kToolbarCaptions[kToolbarButtons] = {"Tables",  "Plug-in", "Requests", "Files",
                                                       "Cashier", "System",  "Halvex"};
const char* const kLedNames[3] = {"Network", "Antenna", "Cycle"};

Bitmap Raised(int w, int h, bool sunken) {
    Bitmap picture(w, h, ScreenDepth());
    picture.ResetClip();
    picture.Clear(kBlack);
    picture.FillRect(0, 0, w - 1, h - 1, 216 + 5);
    picture.Bevel(0, 0, w - 1, h - 1, sunken ? kBevelSunken : kBevelRaised, 2, true, 0, 0);
    return picture;
}

}  // namespace

void Skin::ParseToolbar(const XmlNode& node, int low_memory) {
    const XmlNode* bar = node.Find(ScreenTurned ? "horizontaltoolbar" : "verticaltoolbar");
    if (bar == nullptr) return;
    if (low_memory <= 3) toolbar_logo_ = PictureBitmap(*bar, "logocafe");
    toolbar_buttons_[0] = PictureBitmap(*bar, "buttonsdis");
    toolbar_buttons_[1] = PictureBitmap(*bar, "buttonsup");
    toolbar_buttons_[2] = PictureBitmap(*bar, "buttonsdown");
    auto style = [&](const XmlNode& at, const char* name) {
        std::optional<String> text = at.GetText(name);
        return text ? FindStyle(text->CStr()) : nullptr;
    };
    toolbar_hotkey_style_ = style(*bar, "hotkeystyle");
    toolbar_caption_style_ = style(*bar, "capstyle");
    toolbar_caption7_style_ = FindStyle("toolbaroutline_light");
    toolbar_hotkey_x_ = scale_.X(bar->GetInt("hotkeyoffx", 0));
    toolbar_hotkey_y_ = scale_.Y(bar->GetInt("hotkeyoffy", 0));
    toolbar_caption_x_ = scale_.X(bar->GetInt("capoffx", 0));
    toolbar_caption_y_ = scale_.Y(bar->GetInt("capoffy", 0));
    toolbar_icon_x_ = scale_.X(bar->GetInt("iconoffx", 0));
    toolbar_icon_y_ = scale_.Y(bar->GetInt("iconoffy", 0));
    if (const XmlNode* console = bar->Find("console")) {
        toolbar_console_ = PictureBitmap(*console, "bitmapcafe");
        toolbar_led_ = PictureBitmap(*console, "activeled");
        toolbar_busy_ = PictureBitmap(*console, "activebusy");
        console_style_ = style(*console, "style");
        clock_style_ = style(*console, "clockstyle");
    }
}

void Skin::AddToolbarFallbacks(int window_colour, int low_memory) {
    int cw = std::max(1, CellWidth), ch = std::max(1, CellHeight);
    auto keep = [&](const char* name, Bitmap picture) {
        SkinPicture* entry = AddPicture(name, std::move(picture), -1);
        entry->flags |= kSkinPictureUsed;
        return &entry->bitmap;
    };
    if (toolbar_logo_ == nullptr) {
        int w = (ScreenTurned ? 60 : (low_memory > 3 ? ScreenColumns : 7)) * cw;
        int h = (ScreenTurned ? 7 : 60) * ch;
        Bitmap logo(w, h, ScreenDepth());
        logo.ResetClip();
        int colour = window_colour < 0 ? 216 + 4
                                       : RgbToPaletteIndex(window_colour & 0xFF, (window_colour >> 8) & 0xFF,
                                                           (window_colour >> 16) & 0xFF);
        logo.FillRect(0, 0, w - 1, h - 1, colour);
        // Darker toward the far end.
        int steps = 8, length = ScreenTurned ? w : h;
        for (int i = 0; i < steps; ++i) {
            int from = length * i / steps, to = length * (i + 1) / steps - 1;
            int shade = kFallbackShade * i / steps;
            if (ScreenTurned)
                logo.FillRectShade(from, 0, to, h - 1, shade);
            else
                logo.FillRectShade(0, from, w - 1, to, shade);
        }
        toolbar_logo_ = keep("ToolbarLogo", std::move(logo));
    }
    if (toolbar_buttons_[0] == nullptr)
        toolbar_buttons_[0] = keep("ToolbarButtonDis", Raised(kButtonColumns * cw, kButtonRows * ch, false));
    if (toolbar_buttons_[1] == nullptr) toolbar_buttons_[1] = toolbar_buttons_[0];
    if (toolbar_buttons_[2] == nullptr)
        toolbar_buttons_[2] = keep("ToolbarButtonDown", Raised(kButtonColumns * cw, kButtonRows * ch, true));
    if (toolbar_console_ == nullptr) {
        int w = (ScreenTurned ? 12 : 8) * cw, h = (ScreenTurned ? 7 : 18) * ch;
        Bitmap console = Raised(w, h, false);
        console.Bevel(cw / 2, ch / 2, w - 1 - cw / 2, h - 1 - ch / 2, kBevelSunken, 1, true, 0, 0);
        toolbar_console_ = keep("ToolbarConsole", std::move(console));
    }
    if (toolbar_led_ == nullptr) {
        Bitmap led(cw, ch, ScreenDepth());
        led.ResetClip();
        led.Clear(kLedColour);
        toolbar_led_ = keep("ToolbarConsoleLed", std::move(led));
    }
    if (toolbar_busy_ == nullptr) {
        Bitmap busy(cw, ch, ScreenDepth());
        busy.ResetClip();
        busy.Clear(kBusyColour);
        toolbar_busy_ = keep("ToolbarConsoleBusy", std::move(busy));
    }
}

bool Skin::PaintToolbar(Bitmap& target, int x, int y, int w, int h) {
    if (toolbar_buttons_[1] == nullptr || toolbar_console_ == nullptr) return false;
    ClipScope clip(target, CellX(x), CellY(y), CellX(x + w) - 1, CellY(y + h) - 1);
    if (target.Clip().IsEmpty()) return true;
    const ToolbarMasks& masks = ToolbarButtonMasks();
    for (int n = 0; n < kToolbarButtons; ++n) {
        int column = ScreenTurned ? kButtonColumns * n : 65, row = ScreenTurned ? 66 : kButtonRows * n;
        int px = CellX(column), py = CellY(row);
        bool enabled = n == 6 || (masks.enabled & (1 << n)) != 0;
        bool down = (masks.down & (1 << n)) != 0;
        const Bitmap& picture = *toolbar_buttons_[!enabled ? 0 : down ? 2 : 1];
        // The picture is read at the offset of the button's place, within its size.
        int ox = (px - CellX(ScreenTurned ? 0 : 65)) % std::max(1, picture.Width());
        int oy = (py - CellY(ScreenTurned ? 66 : 0)) % std::max(1, picture.Height());
        int bw = CellX(column + kButtonColumns) - px, bh = CellY(row + kButtonRows) - py;
        target.Blit(px, py, picture, ox, oy, std::min(bw, picture.Width() - ox),
                    std::min(bh, picture.Height() - oy));
        if (!enabled) continue;
        const GlyphSet& icon = GetGlyph(n == 1 ? 104 : 10 + n);
        icon.Draw(target, px + toolbar_icon_x_, py + toolbar_icon_y_);
        int s = down ? 1 : 0;
        const TextStyle* caption_style = n == 6 ? toolbar_caption7_style_ : toolbar_caption_style_;
        DrawStyledText(caption_style, target, px + bw / 2 + toolbar_caption_x_ + s,
                       py + toolbar_caption_y_ + s, 1, kAlignCentreX, Translate(kToolbarCaptions[n]),
                       n == 6 ? 0 : 255);
        if (ScreenWidth > 400 &&
            (toolbar_hotkey_style_ == nullptr || !toolbar_hotkey_style_->layers.empty())) {
            String name = KeyName(ToolbarHotkeys[n]);
            DrawStyledText(toolbar_hotkey_style_, target, px + bw + toolbar_hotkey_x_, py + toolbar_hotkey_y_,
                           0, kAlignRight, name.View(), 255);
        }
    }

    // The console and its clock.
    int console_column = ScreenTurned ? 56 : 65, console_row = ScreenTurned ? 66 : 49;
    int cx = CellX(console_column), cy = CellY(console_row);
    target.Blit(cx, cy, *toolbar_console_, 0, 0, toolbar_console_->Width(), toolbar_console_->Height());
    time_t now = static_cast<time_t>(LocalTimeSeconds());
    struct tm local;
    gmtime_r(&now, &local);
    String clock = String::Format("%d:%02d", local.tm_hour, local.tm_min);
    int clock_x = ScreenTurned ? CellX(58) : CellX(69), clock_y = ScreenTurned ? CellY(67) : CellY(50);
    DrawStyledText(clock_style_, target, clock_x, clock_y, 2, kAlignCentreX, clock.View(), 255);
    if (!ScreenTurned) {
        for (int i = 0; i < 3; ++i) {
            int row = 53 + 2 * i;
            DrawStyledText(console_style_, target, CellX(66), CellY(row), 0, kAlignCentreY,
                           Translate(kLedNames[i]), 255);
            int state = ConsoleLed(i);
            const Bitmap& led = state > 1 ? *toolbar_busy_ : *toolbar_led_;
            target.Blit(CellX(70 + std::clamp(state, 0, 2)), CellY(row) - led.Height() / 2, led, 0, 0,
                        led.Width(), led.Height());
        }
    }

    // The logo strip.
    int lx = ScreenTurned ? 0 : CellX(73), ly = ScreenTurned ? CellY(73) : 0;
    if (toolbar_background_.HasPixels()) {
        target.Blit(lx, ly, toolbar_background_, 0, 0, toolbar_background_.Width(),
                    toolbar_background_.Height());
    } else if (toolbar_logo_ != nullptr) {
        target.Blit(lx, ly, *toolbar_logo_, 0, 0, toolbar_logo_->Width(), toolbar_logo_->Height());
        const GlyphSet& logo = GetGlyph(kGlyphLogo);
        int centre_x = ScreenTurned ? CellX(30) : CellX(76) + CellWidth / 2;
        int top = ScreenTurned ? CellY(74) : 2 * CellHeight;
        logo.DrawCentered(target, centre_x, top + logo.Height() / 2);
        DrawText(target, centre_x, top + logo.Height() + CellHeight / 2, 1, kAlignCentreX, 255, "2018.0");
    }
    return true;
}

// The toolbar painter: seven buttons with icon, caption and key name, the console with the clock
// and the three status LEDs, and the logo strip; with pictures from the skin or drawn fallbacks.
#include <algorithm>
#include <ctime>

#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/calendar.h"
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

// The size of a button in cells. The rest of the layout rests on it: seven buttons take 7 * 7 = 49
// rows upright or 7 * 8 = 56 columns turned, and the console starts at row 49 or column 56.
constexpr int kButtonColumns = 8;
constexpr int kButtonRows = 7;
constexpr int kLedColour = 30;
constexpr int kBusyColour = 180;
constexpr int kFallbackShade = -40;
// The rolling clock changes its text every 500 ticks and narrows in and out over 10 steps of 5.
constexpr int64_t kClockPhaseTicks = 500;
constexpr int kRollSteps = 10;
// Percent of the full width, read at step - 1. The last entry must stay 100, because
// PaintRollingClock recognises the resting width by comparing it with the full one.
constexpr int kRollFactor[kRollSteps] = {4, 10, 20, 33, 48, 63, 76, 87, 95, 100};
// Button 7's own colours (blue high): its button colour unless "CORBOT" is set, and the colour of
// its pictures' red weights.
constexpr int kToolbar7Face = 0xEEEEEE;
constexpr int kToolbar7Third = 0xBC0507;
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

// Returns with the toolbar members untouched when the skin has no node for the current screen
// orientation. Pictures still null afterwards are supplied by AddToolbarFallbacks.
void Skin::ParseToolbar(const XmlNode& node, int low_memory) {
    const XmlNode* bar = node.Find(ScreenTurned ? "horizontaltoolbar" : "verticaltoolbar");
    if (bar == nullptr) return;
    if (low_memory <= 3) toolbar_logo_ = PictureBitmap(*bar, "logocafe");
    toolbar_buttons_[0] = PictureBitmap(*bar, "buttonsdis");
    toolbar_buttons_[1] = PictureBitmap(*bar, "buttonsup");
    toolbar_buttons_[2] = PictureBitmap(*bar, "buttonsdown");
    // A missing attribute gives a null style, which DrawStyledText draws as plain shadowed text.
    auto style = [&](const XmlNode& at, const char* name) {
        std::optional<String> text = at.GetText(name);
        return text ? FindStyle(text->CStr()) : nullptr;
    };
    toolbar_hotkey_style_ = style(*bar, "hotkeystyle");
    toolbar_caption_style_ = style(*bar, "capstyle");
    toolbar_caption7_style_ = FindStyle("toolbaroutline_light");
    // The offsets are scaled once here, since PaintToolbar adds them directly to pixel positions.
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

// Fills in just the pictures that are still null, so it has to run after ParseToolbar.
void Skin::AddToolbarFallbacks(int window_colour, int low_memory) {
    int cw = std::max(1, CellWidth), ch = std::max(1, CellHeight);
    // The returned pointer refers to the bitmap inside the skin's own entry. The toolbar members
    // own nothing and depend on that entry staying where it is.
    auto keep = [&](const char* name, Bitmap picture) {
        SkinPicture* entry = AddPicture(name, std::move(picture), -1);
        entry->flags |= kSkinPictureUsed;
        return &entry->bitmap;
    };
    if (toolbar_logo_ == nullptr) {
        // Upright, the strip is normally 7 columns wide, but above memory level 3 it is as wide as
        // the screen.
        int w = (ScreenTurned ? 60 : (low_memory > 3 ? ScreenColumns : 7)) * cw;
        int h = (ScreenTurned ? 7 : 60) * ch;
        Bitmap logo(w, h, ScreenDepth());
        logo.ResetClip();
        // A negative window colour means none was given. Otherwise red is taken from the low byte
        // and blue from the third one.
        int colour = window_colour < 0 ? 216 + 4
                                       : RgbToPaletteIndex(window_colour & 0xFF, (window_colour >> 8) & 0xFF,
                                                           (window_colour >> 16) & 0xFF);
        logo.FillRect(0, 0, w - 1, h - 1, colour);
        // Darker toward the far end.
        int steps = 8, length = ScreenTurned ? w : h;
        // Multiplying before dividing lets the bands meet without gaps: a length of 100 gives 0 to
        // 11, then 12 to 24. The shade runs from 0 in the first band to -40 * 7 / 8 = -35 in the
        // last.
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
    // Must follow the step above, which guarantees the disabled picture. A missing "up" picture
    // shares it, and the two states then differ by the icon and texts that PaintToolbar adds for
    // enabled buttons.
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

// Prepares separate pictures for the last button, so that its colours can differ without changing
// the pictures the other six share. A state without a source keeps an empty bitmap, and
// PaintToolbar then uses the common picture.
void Skin::MakeToolbar7Pictures(int window, int button) {
    for (int i = 0; i < 3; ++i) {
        toolbar7_buttons_[i] = Bitmap();
        const Bitmap* source = toolbar_buttons_[i];
        if (source == nullptr) continue;
        Bitmap copy = *source;
        bool weights = false;
        // Whether a picture holds recolour weights is known from its entry in pictures_, which is
        // found by the bitmap's address. The search must therefore compare with the source and not
        // with the copy.
        for (const SkinPicture& picture : pictures_)
            if (&picture.bitmap == source) weights = (picture.flags & kSkinPictureRecolour) != 0;
        if (weights)
            Recolour(copy, window, button >= 0 ? button : kToolbar7Face, kToolbar7Third, mask_brightness_);
        // Converted after recolouring, so that the conversion works on final colours and not on
        // weights.
        if (copy.Depth() != ScreenDepth()) copy.ConvertDepth(ScreenDepth(), kConvertDiffuse);
        toolbar7_buttons_[i] = std::move(copy);
    }
}

// Runs through four phases of 500 ticks: time, weekday, date, weekday. At tick 1200, 1200 / 500 =
// 2 selects the date. Weekday and date come from the business day passed in, not from the clock.
String RollingClockText(int64_t ticks, const String& time_text, DayNumber business_day) {
    switch ((ticks / kClockPhaseTicks) % 4) {
        case 1:
        case 3:
            return String(WeekDayName(WeekDay(business_day), false));
        case 2: {
            PackedDate date = DayToDate(business_day);
            return String::Format("%d / %d", date.Day(), date.Month());
        }
        default:
            return time_text;
    }
}

// One cycle is 100 steps of 5 ticks, as long as one text phase, so the width is 0 just when the
// text changes. For a width of 80, tick 515 gives step 3, factor 20 and a result of 16; step 97
// mirrors it and gives 16 again.
int RollingClockWidth(int64_t ticks, int width) {
    int step = static_cast<int>((ticks / 5) % 100);
    // Step 0 must leave here, as it would read the table at index -1.
    if (step == 0) return 0;
    int grow = step <= kRollSteps ? step : step >= 100 - kRollSteps ? 100 - step : kRollSteps;
    return width * kRollFactor[grow - 1] / 100;
}

// Draws the time at rest when "LockClock" is set, otherwise the current phase of the rolling text
// at its current width.
void Skin::PaintRollingClock(Bitmap& target, const String& time_text) const {
    int width = 5 * CellWidth, height = 2 * CellHeight;
    int left = CellX(69) - width / 2, top = CellY(50);
    if (ProgramSettings.GetInt("LockClock") != 0) {
        DrawStyledText(clock_style_, target, CellX(69), top, 2, kAlignCentreX, time_text.View(), 255);
        return;
    }
    int64_t ticks = GetTicks();
    int shown = RollingClockWidth(ticks, width);
    if (shown <= 0) return;
    // The text is drawn over the console into a bitmap of its own, which is then copied narrowed.
    static int64_t cached_period = -1;
    static DayNumber cached_day = 0;
    // The business day is looked up once per text phase and not on each repaint. The starting
    // value -1 matches no phase of a non-negative tick count, so the first call fetches it.
    if (ticks / kClockPhaseTicks != cached_period) {
        cached_period = ticks / kClockPhaseTicks;
        cached_day = CurrentBusinessDay();
    }
    Bitmap line(width, height, target.Depth());
    line.ResetClip();
    // The console behind the text is copied in first, so the narrowed copy carries its own
    // background and needs no transparency.
    line.Blit(0, 0, target, left, top, width, height);
    DrawStyledText(clock_style_, line, width / 2, 0, 2, kAlignCentreX,
                   RollingClockText(ticks, time_text, cached_day).View(), 255);
    // At full width a plain copy is enough. A narrowed line is centred in the same place: 16 of 80
    // pixels start 32 pixels in.
    if (shown == width)
        target.Blit(left, top, line, 0, 0, width, height);
    else
        target.StretchBlit(left + (width - shown) / 2, top, shown, height, line, 0, 0, width, height, true);
}

void Skin::PaintStatusIndicator(Bitmap& target) const {
    int centre_x = CellX(69), top = CellY(58);
    switch (ToolbarStatusIcon) {
        case kStatusError:
            DrawStyledText(console_style_, target, centre_x, top + CellHeight, 1,
                           kAlignCentreX | kAlignCentreY, Translate("ERROR"), 255);
            break;
        case kStatusMaintenance:
        case kStatusTraffic:
        case kStatusFourth: {
            // The index below needs the three status values to be consecutive, starting at
            // kStatusMaintenance and in the order of this array.
            const int glyphs[] = {kGlyphStatusMaintenance, kGlyphStatusTraffic, kGlyphStatusFourth};
            const GlyphSet& icon = GetGlyph(glyphs[ToolbarStatusIcon - kStatusMaintenance]);
            icon.DrawCentered(target, centre_x, top + icon.Height() / 2);
            break;
        }
        default:
            break;
    }
}

// Takes the area in cells and clips to it, then draws the whole toolbar from back to front. False
// means that the "up" picture or the console is missing and nothing was drawn; an area outside the
// target's clip counts as done and gives true.
bool Skin::PaintToolbar(Bitmap& target, int x, int y, int w, int h) {
    if (toolbar_buttons_[1] == nullptr || toolbar_console_ == nullptr) return false;
    // The clip's right and bottom edges are inclusive, hence the -1.
    ClipScope clip(target, CellX(x), CellY(y), CellX(x + w) - 1, CellY(y + h) - 1);
    if (target.Clip().IsEmpty()) return true;
    const ToolbarMasks& masks = ToolbarButtonMasks();
    for (int n = 0; n < kToolbarButtons; ++n) {
        int column = ScreenTurned ? kButtonColumns * n : 65, row = ScreenTurned ? 66 : kButtonRows * n;
        int px = CellX(column), py = CellY(row);
        // Bit n of each mask belongs to button n. The last button is enabled whatever its bit
        // says.
        bool enabled = n == 6 || (masks.enabled & (1 << n)) != 0;
        bool down = (masks.down & (1 << n)) != 0;
        // The index follows the order in which ParseToolbar stores the pictures: 0 disabled, 1 up,
        // 2 down. A disabled button shows no pressed state.
        const int kind = !enabled ? 0 : down ? 2 : 1;
        const Bitmap& picture =
            n == 6 && toolbar7_buttons_[kind].HasPixels() ? toolbar7_buttons_[kind] : *toolbar_buttons_[kind];
        // The picture is read at the offset of the button's place, within its size.
        int ox = (px - CellX(ScreenTurned ? 0 : 65)) % std::max(1, picture.Width());
        // This lets one picture hold either a single button or the whole row. With buttons 112
        // pixels high, the third starts at 224: a picture 784 high is read from 224, one 112 high
        // from 0.
        int oy = (py - CellY(ScreenTurned ? 66 : 0)) % std::max(1, picture.Height());
        int bw = CellX(column + kButtonColumns) - px, bh = CellY(row + kButtonRows) - py;
        // The size is cut to what the picture still has beyond the offset, so the copy never reads
        // past its edge.
        target.Blit(px, py, picture, ox, oy, std::min(bw, picture.Width() - ox),
                    std::min(bh, picture.Height() - oy));
        // A disabled button is the bare picture, without icon, caption or key name.
        if (!enabled) continue;
        const GlyphSet& icon = GetGlyph(n == 1 ? kGlyphToolbarPlugIn : kGlyphFirstToolbarIcon + n);
        icon.Draw(target, px + toolbar_icon_x_, py + toolbar_icon_y_);
        // The caption moves one pixel right and down with a pressed button; the icon and the key
        // name stay.
        int s = down ? 1 : 0;
        const TextStyle* caption_style = n == 6 ? toolbar_caption7_style_ : toolbar_caption_style_;
        DrawStyledText(caption_style, target, px + bw / 2 + toolbar_caption_x_ + s,
                       py + toolbar_caption_y_ + s, 1, kAlignCentreX, Translate(kToolbarCaptions[n]),
                       n == 6 ? 0 : 255);
        // Key names are left out on screens up to 400 pixels wide. A null style still draws them
        // as shadowed text, whereas a style without layers would draw nothing, so the lookup is
        // skipped.
        if (ScreenWidth > 400 &&
            (toolbar_hotkey_style_ == nullptr || !toolbar_hotkey_style_->layers.empty())) {
            String name = KeyName(ToolbarHotkeys[n]);
            DrawStyledText(toolbar_hotkey_style_, target, px + bw + toolbar_hotkey_x_, py + toolbar_hotkey_y_,
                           0, kAlignRight, name.View(), 255);
        }
    }

    // The console with its rolling clock, the status indicator and the LEDs.
    int console_column = ScreenTurned ? 56 : 65, console_row = ScreenTurned ? 66 : 49;
    int cx = CellX(console_column), cy = CellY(console_row);
    target.Blit(cx, cy, *toolbar_console_, 0, 0, toolbar_console_->Width(), toolbar_console_->Height());
    time_t now = static_cast<time_t>(LocalTimeSeconds());
    struct tm local;
    // The seconds are already local time. gmtime_r splits them without applying a time zone, where
    // localtime_r would shift them a second time.
    gmtime_r(&now, &local);
    String time_text = String::Format("%d:%02d", local.tm_hour, local.tm_min);
    if (ScreenTurned) {
        // The time stays whole within the console's four columns at the screen's edge: in the
        // smaller font when the large one does not fit.
        const int room = ScreenWidth - CellX(56) - 2;
        const int slot = TextWidth(2, time_text.CStr()) <= room ? 2 : 1;
        // Moves the centre left when the text would touch the edge. On a screen 480 wide with
        // CellX(58) at 464, a text of 40 is centred at 480 - 2 - 20 = 458 and ends at 478.
        const int centre = std::min(CellX(58), ScreenWidth - 2 - (TextWidth(slot, time_text.CStr()) + 1) / 2);
        DrawStyledText(clock_style_, target, centre, CellY(67), slot, kAlignCentreX, time_text.View(), 255);
        DrawStyledText(console_style_, target, CellX(58), CellY(69) + CellHeight / 2, 0, kAlignCentreX,
                       WeekDayName(local.tm_wday, false), 255);
    } else {
        PaintRollingClock(target, time_text);
        PaintStatusIndicator(target);
        for (int i = 0; i < 3; ++i) {
            // The three LEDs stand on rows 53, 55 and 57.
            int row = 53 + 2 * i;
            DrawStyledText(console_style_, target, CellX(66), CellY(row), 0, kAlignCentreY,
                           Translate(kLedNames[i]), 255);
            // The state is shown by place as well as by picture: 0, 1 and 2 light columns 70, 71
            // and 72, and values above 1 use the busy picture. The clamp keeps other values within
            // these columns.
            int state = ConsoleLed(i);
            const Bitmap& led = state > 1 ? *toolbar_busy_ : *toolbar_led_;
            target.Blit(CellX(70 + std::clamp(state, 0, 2)), CellY(row) - led.Height() / 2, led, 0, 0,
                        led.Width(), led.Height());
        }
    }

    // The logo strip.
    int lx = ScreenTurned ? 0 : CellX(73), ly = ScreenTurned ? CellY(73) : 0;
    // A background picture replaces the whole strip, including the logo glyph and the version
    // text.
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

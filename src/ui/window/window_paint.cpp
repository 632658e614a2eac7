// Window::Paint: the plain frame, the background, the components in two passes and the veil of an
// inactive window, for one rectangle of the window's cells.
#include <algorithm>

#include "data/params/applied_parameters.h"
#include "ui/graphics/bitmap.h"
#include "ui/graphics/palette.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/title_text.h"
#include "ui/window/window.h"
#include "ui/window/window_skin.h"

namespace {

constexpr int kFrameColour = 129;
constexpr int kTitleColour = 215;
constexpr int kPlainWindowColour = 86;
constexpr uint8_t kInactiveStipple[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

// The default window colour: "CORJAN" is a 24-bit colour with blue in the high byte; the plain
// frame uses the nearest palette colour.
int DefaultWindowColour() {
    int value = CurrentParameters().window_colour;
    if (value < 0) return kPlainWindowColour;
    return RgbToPaletteIndex(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

void PaintPlainFrame(Window& window, Bitmap& screen) {
    const PixelRect& f = window.frame;
    const PixelRect& c = window.client;
    screen.FillRect(f.x1, f.y1, f.x2, c.y1 - 1, kFrameColour);
    screen.FillRect(f.x1, c.y2 + 1, f.x2, f.y2, kFrameColour);
    screen.FillRect(f.x1, c.y1, c.x1 - 1, c.y2, kFrameColour);
    screen.FillRect(c.x2 + 1, c.y1, f.x2, c.y2, kFrameColour);
    screen.Bevel(f.x1, f.y1, f.x2, f.y2, kBevelRaised, 1, true, f.x1, f.y1);
    screen.Bevel(c.x1 - 1, c.y1 - 1, c.x2 + 1, c.y2 + 1, kBevelSunken, 1, true, c.x1, c.y1);

    int title_x = f.x1 + CellWidth;
    int title_y = f.y1 + CellHeight / 3 - 1;
    int frame_width = f.x2 - f.x1 + 1;
    if (TitleTextWidth(window.title) < frame_width - 5 * CellWidth && ScreenWidth > 400) {
        // Two small boxes at the ends of the title bar, as on every plain window.
        int box_top = CellY(window.top + 1), box_bottom = CellY(window.top + 2) - 1;
        screen.Bevel(f.x1 + CellWidth, box_top, f.x1 + 2 * CellWidth - 1, box_bottom, kBevelSunken, 1, false,
                     f.x1 + CellWidth, box_top);
        screen.Bevel(f.x2 - 2 * CellWidth + 1, box_top, f.x2 - CellWidth, box_bottom, kBevelSunken, 1, false,
                     f.x2 - CellWidth, box_top);
        title_x = f.x1 + 3 * CellWidth;
    }
    DrawTitleText(screen, title_x, title_y, window.title, kTitleColour);

    if (window.back_color == kDefaultWindowColor)
        screen.FillRect(c.x1, c.y1, c.x2, c.y2, DefaultWindowColour());
    else if (window.back_color != kNoBackground)
        screen.FillRect(c.x1, c.y1, c.x2, c.y2, window.back_color);
    screen.FillRectShade(c.x1, c.y1, c.x2, c.y1, -16);
    screen.FillRectShade(c.x1, c.y1 + 1, c.x1, c.y2, -16);
}

// Draws one component when it is shown, lies in the client area and meets the paint rectangle
// (frame cells x, y, w, h), clipped to the overlap.
void PaintComponent(Window& window, Component& component, Bitmap& screen, int x, int y, int w, int h) {
    if (!component.IsVisible()) return;
    int cx = component.left + 1, cy = component.top + 3;
    if (cx >= x + w || cy >= y + h || cx + component.width <= x || cy + component.height <= y) return;
    if (component.left < 0 || component.top < 0 || component.left + component.width > window.width ||
        component.top + component.height > window.height)
        return;
    ClipScope clip(screen, component.x1, component.y1, component.x2, component.y2);
    if (screen.Clip().IsEmpty()) return;
    component.SampleBackground();
    component.Draw();
}

void VeilInactive(Window& window, Bitmap& screen, int x, int y, int w, int h) {
    PixelRect clip = screen.Clip();
    if (DisplayModeIndex == kTinyDisplayMode) {
        screen.FillRectShade(clip.x1, clip.y1, clip.x2, clip.y2, -60);
        return;
    }
    int first_x = std::max(x, 0), first_y = std::max(y, 0);
    int last_x = std::min(x + w, window.FrameColumns()), last_y = std::min(y + h, window.FrameRows());
    for (int row = first_y; row < last_y; ++row)
        for (int column = first_x; column < last_x; ++column) {
            if (window.CellCode(column, row) == kCellOutside) continue;
            int px = window.left + column, py = window.top + row;
            screen.PatternRect(CellX(px), CellY(py), CellX(px + 1) - 1, CellY(py + 1) - 1, kInactiveStipple,
                               kBlack, -1);
        }
}

}  // namespace

void Window::Paint(int x, int y, int w, int h) {
    if (!map_valid) BuildCellMap();
    Bitmap& screen = ScreenBitmap;
    ClipScope area(screen, CellX(left + x), CellY(top + y), CellX(left + x + w) - 1, CellY(top + y + h) - 1);
    ClipScope inside(screen, frame.x1, frame.y1, frame.x2, frame.y2);
    if (screen.Clip().IsEmpty()) return;

    WindowSkin* skin = ActiveWindowSkin();
    if (skin != nullptr && skin->PaintsFrames())
        skin->PaintFrame(*this);
    else
        PaintPlainFrame(*this, screen);

    for (int i = 0; i < components.Count(); ++i)
        if (components.Get(i)->Kind() == ComponentKind::Bevel)
            PaintComponent(*this, *components.Get(i), screen, x, y, w, h);
    for (int i = 0; i < components.Count(); ++i)
        if (components.Get(i)->Kind() != ComponentKind::Bevel)
            PaintComponent(*this, *components.Get(i), screen, x, y, w, h);

    if (!active) {
        if (skin != nullptr && skin->PaintsInactive())
            skin->PaintInactive(*this);
        else
            VeilInactive(*this, screen, x, y, w, h);
    }
}

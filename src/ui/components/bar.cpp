#include "ui/components/bar.h"

#include "foundation/format/text_routines.h"
#include "ui/components/component_skin.h"
#include "ui/components/component_text.h"
#include "ui/graphics/bitmap.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/window.h"

Bar::Bar() { kind = ComponentKind::Bar; }

Bar::Bar(Window* owner, int left_cell, int top_cell, int width_cells, int bar_colour, const char* text,
         int max, int bar_code) {
    Init(owner, left_cell, top_cell, width_cells, bar_colour, text, max, bar_code);
}

void Bar::Init(Window* owner, int left_cell, int top_cell, int width_cells, int bar_colour, const char* text,
               int max, int bar_code) {
    ResetPlacement(owner, ComponentKind::Bar, left_cell, top_cell, width_cells);
    CopyBounded(caption, text != nullptr ? text : "", sizeof caption);
    height = caption[0] != '\0' ? 5 : 3;
    colour = bar_colour;
    maximum = max;
    code = bar_code;
    hotkey = 0;
    flags = kEnabled | kVisible;
    value = 0;
    UpdatePixelRect();
    if (owner != nullptr) owner->AddComponent(this);
}

void Bar::SetValue(int new_value) {
    if (new_value == value) return;
    value = new_value;
    Invalidate();
}

int Bar::FilledLength(int inner_width) const {
    if (maximum == 0) return 0;
    return static_cast<int>(int64_t{inner_width} * value / maximum);
}

void Bar::Draw() {
    if (window == nullptr) return;
    Bitmap& screen = ScreenBitmap;
    const int sh = CurrentDisplayMode.small_margin_x;
    const int sv = CurrentDisplayMode.small_margin_y;
    const int lh = CurrentDisplayMode.large_margin_x;
    const int lv = CurrentDisplayMode.large_margin_y;
    int a = y1;
    if (caption[0] != '\0') {
        a = y1 + 2 * CellHeight;
        DrawShadowText(screen, x1 + 4, InTinyMode() ? y1 : y1 + 4, 1, kAlignLeftTop, SkinLabelColor(),
                       caption);
    }
    screen.Bevel(x1, y1, x2, y2, kBevelRaised, 1, true, 0, 0);
    screen.Bevel(x1 + sh, a + sv, x2 - sh, y2 - sv, kBevelSunken, 2, true, 0, 0);
    const int f = FilledLength(x2 - x1 - 2 * sh);
    {
        ClipScope clip(screen, x1 + sh + 2, a + sv + 2, x2 - sh - 2, y2 - sv - 2);
        screen.FillRect(x1 + lh + f, a + lv, x2 - lh, y2 - lv, 215);
        if (f > 0) screen.FillRect(x1 + lh, a + lv, x1 + lh + f, y2 - lv, colour);
        DrawText(screen, (x1 + x2) / 2, (a + y2) / 2, 2, kAlignCentred, 129,
                 String::Format("%d", value).Data());
    }
    if (!IsEnabled()) DrawDisabled();
}

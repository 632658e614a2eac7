#include "ui/components/check_box.h"

#include "foundation/format/text_routines.h"
#include "ui/components/component_skin.h"
#include "ui/components/component_text.h"
#include "ui/graphics/bitmap.h"
#include "ui/graphics/glyphs.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/window.h"

namespace {
constexpr int kGlyphCheck = 23;
}

CheckBox::CheckBox() { kind = ComponentKind::CheckBox; }

CheckBox::CheckBox(Window* owner, int left_cell, int top_cell, int width_cells, const char* text,
                   int box_code, int key) {
    Init(owner, left_cell, top_cell, width_cells, text, box_code, key);
}

void CheckBox::Init(Window* owner, int left_cell, int top_cell, int width_cells, const char* text,
                    int box_code, int key) {
    ResetPlacement(owner, ComponentKind::CheckBox, left_cell, top_cell, width_cells);
    height = 3;
    CopyBounded(caption, text != nullptr ? text : "", sizeof caption);
    code = box_code;
    hotkey = key;
    flags = kFocusable | kEnabled | kVisible;
    state = 0;
    colour = 255;
    UpdatePixelRect();
    if (owner != nullptr) owner->AddComponent(this);
}

void CheckBox::SetState(int value) {
    value = value != 0;
    if (value == state) return;
    state = value;
    InvalidateCells(0, 0, 3, height);
}

void CheckBox::SetColor(int value) {
    if (value == colour) return;
    colour = value & 0xFF;
    Invalidate();
}

int CheckBox::Press(int, int, int) {
    if (window == nullptr) return kNoCode;
    state = !state;
    InvalidateCells(0, 0, 3, height);
    return code;
}

void CheckBox::Draw() {
    if (window == nullptr) return;
    Bitmap& screen = ScreenBitmap;
    const int sh = CurrentDisplayMode.small_margin_x;
    const int sv = CurrentDisplayMode.small_margin_y;
    const int lh = CurrentDisplayMode.large_margin_x;
    const int lv = CurrentDisplayMode.large_margin_y;
    const int e = caption[0] == '\0' ? 2 : 0;
    const int bw = 4 * CellWidth / 3;
    const int bx = x1 + e + sh;
    screen.Bevel(x1, y1, x2, y2, kBevelRaised, 1, true, 0, 0);
    DrawHotkey(x2 - sh, y2 - 1);
    screen.Bevel(bx, y1 + sv, bx + bw + 4, y2 - sv, kBevelSunken, 2, true, 0, 0);
    if (caption[0] != '\0') {
        ClipScope clip(screen, x1 + e + lh + bw + 4, y1 + lv, x2 - lh, y2 - lv);
        DrawShadowText(screen, bx + bw + CellWidth, y1 + lv - (ScreenWidth < 400 ? 2 : 0), 1, kAlignLeftTop,
                       SkinLabelColor(), caption);
    }
    screen.FillRect(bx + 2, y1 + sv + 2, bx + 2 + bw, y2 - sv - 2, 255);
    if (IsFocused()) screen.FocusRect(bx + 2, y1 + sv + 2, bx + 2 + bw, y2 - sv - 2);
    if (state == 1) GetGlyph(kGlyphCheck).DrawCentered(screen, bx + 4 * CellWidth / 6 + 2, (y1 + y2) / 2);
    if (!IsEnabled()) DrawDisabled();
}

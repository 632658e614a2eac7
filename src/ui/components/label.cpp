#include "ui/components/label.h"

#include <algorithm>
#include <cstring>

#include "ui/components/component_skin.h"
#include "ui/components/component_text.h"
#include "ui/components/text_wrap.h"
#include "ui/graphics/bitmap.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/window.h"

Label::Label() { kind = ComponentKind::Label; }

Label::Label(Window* owner, int left_cell, int top_cell, const char* value, int text_size, int text_colour,
             int direction, int width_chars) {
    Init(owner, left_cell, top_cell, value, text_size, text_colour, direction, width_chars);
}

void Label::Init(Window* owner, int left_cell, int top_cell, const char* value, int text_size,
                 int text_colour, int, int width_chars) {
    flags = 0;
    layer = 0;
    background = -1;
    space_target = nullptr;
    kind = ComponentKind::Label;
    window = owner;
    left = left_cell;
    top = top_cell;
    code = kNoCode;
    hotkey = 0;
    caption[0] = '\0';
    flags = kEnabled | kVisible;
    size = text_size;
    colour = text_colour == -1 || text_colour == 255 ? SkinLabelColor() : text_colour;
    char_width = width_chars;
    text = String(value != nullptr ? value : "");
    has_text = true;
    box_width = box_height = align = 0;
    Layout();
    if (owner != nullptr) owner->AddComponent(this);
}

void Label::Layout() {
    lines.clear();
    if (box_width > 0 && box_height > 0) {
        lines = WrapTextLines(text.Data(), box_width * CellWidth, size);
        width = box_width;
        height = box_height;
    } else {
        const int cw = std::max(CellWidth, 1);
        const int ch = std::max(CellHeight, 1);
        width = char_width != 0 ? char_width : std::max((TextWidth(size, text.Data()) + cw + 1) / cw, 2);
        height = std::max((TextHeight(size, text.Data()) + ch + 1) / ch, 2);
    }
    UpdatePixelRect();
    Invalidate();
}

void Label::SetCaption(const char* value) {
    if (has_text && std::strcmp(text.Data(), value) == 0) return;
    Invalidate();
    text = String(value);
    has_text = true;
    Layout();
    if (window != nullptr) window->map_valid = false;
}

void Label::SetBoundBox(int new_width, int new_height, int new_align) {
    if (new_width == box_width && new_height == box_height && new_align == align) return;
    Invalidate();
    box_width = new_width;
    box_height = new_height;
    align = new_align;
    Layout();
}

void Label::SetColor(int value) {
    if (value == colour) return;
    colour = value;
    Invalidate();
}

void Label::Draw() {
    if (window == nullptr) return;
    Bitmap& screen = ScreenBitmap;
    const int lift = ScreenWidth < 400 ? 3 : 0;
    if (box_width > 0 && box_height > 0) {
        const int h = TextHeight(size, "Hg");
        const int count = static_cast<int>(lines.size());
        int x = x1 + 1;
        if ((align & kAlignCentreX) != 0)
            x = (x1 + x2) / 2;
        else if ((align & kAlignRight) != 0)
            x = x2 - 1;
        int y = y1 + 1 - lift;
        if ((align & kAlignCentreY) != 0)
            y = (y1 + y2 - h * count) / 2;
        else if ((align & kAlignBottom) != 0)
            y = y2 - 1 - h * (count - 1);
        for (const String& line : lines) {
            DrawShadowText(screen, x, y, size, align, colour, line.Data());
            y += h;
        }
    } else if (char_width != 0) {
        DrawShadowText(screen, (x1 + x2) / 2, (y1 + y2) / 2, size, kAlignCentred, colour, text.Data());
    } else {
        DrawShadowText(screen, x1 + 1, y1 + 1 - lift, size, kAlignLeftTop, colour, text.Data());
    }
    if (!IsEnabled()) DrawDisabled();
}

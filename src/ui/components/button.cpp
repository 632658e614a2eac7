#include "ui/components/button.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "data/params/parameters.h"
#include "foundation/format/text_routines.h"
#include "ui/components/component_skin.h"
#include "ui/components/component_text.h"
#include "ui/graphics/bitmap.h"
#include "ui/graphics/glyphs.h"
#include "ui/input/user_event.h"
#include "ui/screen/screen.h"
#include "ui/window/window.h"

ButtonCaption ParseButtonCaption(const char* caption, bool second_badges) {
    ButtonCaption parsed;
    const size_t length = std::strlen(caption);
    if (caption[0] == '!' && length > 2) {
        const char* second = std::strchr(caption + 2, '!');
        if (second == nullptr) {
            parsed.text = String(caption);
            return parsed;
        }
        parsed.count_badge = std::atoi(caption + 1);
        const char* text = second + 1;
        const char* hash = std::strchr(text, '#');
        if (hash != nullptr && second_badges) {
            parsed.second_badge = std::atoi(hash + 1);
            const char* next = hash[1] != '\0' ? std::strchr(hash + 2, '#') : nullptr;
            text = next != nullptr ? next + 1 : hash + 1;
        }
        parsed.text = String(text);
        return parsed;
    }
    if (caption[0] == '#' && second_badges && length > 2) {
        const char* next = std::strchr(caption + 2, '#');
        if (next != nullptr) {
            parsed.second_badge = std::atoi(caption + 1);
            parsed.text = String(next + 1);
            return parsed;
        }
    }
    parsed.text = String(caption);
    return parsed;
}

Button::Button() { kind = ComponentKind::Button; }

Button::Button(Window* owner, int left_cell, int top_cell, int width_cells, int height_cells,
               const char* text, int button_code, int colour_word, int key) {
    Init(owner, left_cell, top_cell, width_cells, height_cells, text, button_code, colour_word, key);
}

void Button::Init(Window* owner, int left_cell, int top_cell, int width_cells, int height_cells,
                  const char* text, int button_code, int colour_word, int key) {
    flags = 0;
    layer = 0;
    background = -1;
    space_target = nullptr;
    kind = ComponentKind::Button;
    left = left_cell;
    top = top_cell;
    width = width_cells;
    height = height_cells;
    window = owner;
    UpdatePixelRect();
    CopyBounded(caption, text != nullptr ? text : "", sizeof caption);
    type = 0;
    code = button_code;
    hotkey = key;
    colour = colour_word == -1 ? 255 : colour_word;
    transparent = 0;
    flags = kFocusable | kEnabled | kVisible;
    state = 0;
    text_size = 2;
    bitmap = nullptr;
    if (owner != nullptr) owner->AddComponent(this);
}

int Button::Press(int, int, int) {
    if (window == nullptr || !IsEnabled() || !IsVisible()) return kNoCode;
    if ((type & kButtonLatch) != 0 && state == 1) return kNoCode;
    state = (type & kButtonToggle) != 0 ? !state : 1;
    Repaint();
    if ((type & kButtonToggle) == 0) {
        WaitInputRelease();
        state = 0;
        Repaint();
    }
    return code;
}

bool Button::OpaqueRect(CellRect& rect) const {
    if (transparent != 0 || static_cast<unsigned>(colour) > 0xFFFFFFu) return false;
    rect = {left + 1, top + 1, width - 2, height - 2};
    return true;
}

void Button::SetState(int value) {
    value = value != 0;
    if (value == state) return;
    state = value;
    Repaint();
}

void Button::SetType(int value) {
    if (value == type) return;
    type = value;
    Repaint();
}

void Button::SetColor(int value) {
    if (value == colour) return;
    colour = value;
    Repaint();
}

void Button::SetTextSize(int value) {
    if (value == text_size) return;
    text_size = value;
    Repaint();
}

void Button::SetBitmap(const Bitmap* value) {
    if (value == bitmap) return;
    bitmap = value;
    Repaint();
}

void Button::SetTransparent(int value) {
    if (value == transparent) return;
    transparent = value;
    Repaint();
}

ButtonCaption Button::ParsedCaption() const {
    return ParseButtonCaption(caption, GetParamInt("MCPBOT", 0) != 0);
}

void Button::Draw() {
    if (window == nullptr || !IsVisible()) return;
    ComponentSkin* skin = ActiveComponentSkin();
    if ((type & kButtonTwoPart) != 0 && skin != nullptr && skin->PaintTwoPartButton(*this)) return;
    if (static_cast<unsigned>(colour) <= 0xFFFFFFu) {
        if (skin != nullptr && skin->PaintButton(*this)) return;
        // No button pictures: the plain frame in the word's caption colour.
        DrawFrame(state, x1, y1, x2, y2);
        const int s = state;
        ClipScope clip(ScreenBitmap, x1 + 4, y1 + 4, x2 - 4, y2 - 4);
        const ButtonCaption parsed = ParsedCaption();
        const int glyph = (colour >> 8 & 0xFFFF) - 1;
        int text_x = (x1 + x2) / 2 + s;
        if (glyph >= 0) {
            const GlyphSet& set = GetGlyph(glyph);
            if (parsed.text.Length() == 0) {
                set.DrawCentered(ScreenBitmap, (x1 + x2) / 2 + s, (y1 + y2) / 2 + s);
            } else {
                set.DrawCentered(ScreenBitmap, x1 + 4 + set.Width() / 2 + s, (y1 + y2) / 2 + s);
                text_x += set.Width() / 2;
            }
        }
        DrawShadowText(ScreenBitmap, text_x, (y1 + y2) / 2 + s, text_size, kAlignCentred, colour & 0xFF,
                       parsed.text.Data());
        if (IsFocused()) ScreenBitmap.FocusRect(x1 + 4 + s, y1 + 4 + s, x2 - 4 + s, y2 - 4 + s);
        if (!IsEnabled()) DrawDisabled();
        return;
    }
    DrawPlain();
}

void Button::DrawFrame(int s, int x1, int y1, int x2, int y2) {
    Bitmap& screen = ScreenBitmap;
    if (s == 0) {
        screen.Bevel(x1 + 1, y1 + 1, x2 - 1, y2 - 1, kBevelRaised, 4, true, 0, 0);
        screen.FillRectShade(x1 + 1, y1, x2 - 1, y1, -100);
        screen.FillRectShade(x1, y1, x1, y2, -100);
        screen.FillRectShade(x1 + 1, y2, x2 - 1, y2, -100);
        screen.FillRectShade(x2, y1, x2, y2, -100);
        return;
    }
    screen.FillRectShade(x1 + 1, y1, x2 - 1, y1, -100);
    screen.FillRectShade(x1, y1, x1, y2, -100);
    screen.FillRectShade(x1 + 1, y2, x2 - 1, y2, 100);
    screen.FillRectShade(x2, y1, x2, y2, 100);
    screen.RectShade(x1 + 1, y1 + 1, x2 - 1, y2 - 1, -100);
    const int inset = InTinyMode() ? 2 : 4;
    screen.FillRectShade(x1 + inset, y1 + inset, x2 - inset, y2 - inset, 100);
}

void Button::DrawPlain() {
    Bitmap& screen = ScreenBitmap;
    const int s = state;
    const ButtonCaption parsed = ParsedCaption();

    const int face_w = x2 - x1 - 1;
    const int face_h = y2 - y1 - 1;
    if (bitmap != nullptr && bitmap->Width() > x2 - x1 && bitmap->Height() > y2 - y1) {
        screen.Blit(x1 + 1, y1 + 1, *bitmap, (bitmap->Width() - face_w) / 2 - s,
                    (bitmap->Height() - face_h) / 2 - s, face_w, face_h);
    } else {
        screen.FillRect(x1 + 1, y1 + 1, x2 - 1, y2 - 1, colour >> 8 & 0xFF);
        if (bitmap != nullptr) {
            const int w = std::min(bitmap->Width(), x2 - x1 - 17);
            const int h = std::min(bitmap->Height(), y2 - y1 - 17);
            if (w > 0 && h > 0) {
                const int bx = (x1 + x2 + 1 - w) / 2 + s;
                const int by = (y1 + y2 + 1 - h) / 2 + s;
                screen.Blit(bx, by, *bitmap, (bitmap->Width() - w) / 2, (bitmap->Height() - h) / 2, w, h);
                screen.Bevel(bx - 1, by - 1, bx + w, by + h, kBevelSunken, 1, true, 0, 0);
            }
        }
    }
    DrawFrame(s, x1, y1, x2, y2);
    {
        ClipScope clip(screen, x1 + 4, y1 + 4, x2 - 4, y2 - 4);
        DrawHotkey(x2 - 7 + s, y2 - 4 + s);
        const int h = TextHeight(text_size, "Hg");
        int lines = 1;
        for (int i = 0; i < parsed.text.Length(); ++i) lines += parsed.text[i] == '\\';
        const int x = (x1 + x2) / 2 + s + ((type & kButtonGlyphAbove) != 0 ? 1 : 0);
        int y = (y1 + y2) / 2 + s - (lines - 1) * (h / 2);
        const char* line = parsed.text.Data();
        for (int i = 0; i < lines; ++i) {
            const char* end = std::strchr(line, '\\');
            String piece =
                end != nullptr ? String::FromBytes(line, static_cast<int>(end - line)) : String(line);
            DrawShadowText(screen, x, y, text_size, kAlignCentred, colour & 0xFF, piece.Data());
            y += h;
            if (end == nullptr) break;
            line = end + 1;
        }
        if (parsed.count_badge != 0)
            DrawShadowText(screen, x1 + 39 + s, y2 - 6 + s, 1, kAlignBottomRight, 255,
                           String::Format("%d", parsed.count_badge).Data());
        if (parsed.second_badge != 0)
            DrawShadowText(screen, x2 - 6 + s, y2 - 6 + s, 1, kAlignBottomRight, 255,
                           String::Format("%d", parsed.second_badge).Data());
    }
    if (IsFocused()) screen.FocusRect(x1 + 4 + s, y1 + 4 + s, x2 - 4 + s, y2 - 4 + s);
    if (!IsEnabled()) DrawDisabled();
}

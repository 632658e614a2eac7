#include "ui/components/component.h"

#include <cstring>

#include "foundation/format/text_routines.h"
#include "ui/components/component_text.h"
#include "ui/graphics/bitmap.h"
#include "ui/input/keyboard_layout.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dirty_grid.h"
#include "ui/window/window.h"

bool InTinyMode() { return DisplayModeIndex == kTinyDisplayMode; }

Component::~Component() { Detach(); }

int Component::Press(int, int, int) { return kNoCode; }

void Component::Draw() {}

bool Component::OpaqueRect(CellRect&) const { return false; }

bool Component::AcceptsTyping() const { return false; }

bool Component::ScrollsByKeys() const { return false; }

int Component::FocusKey(int, int) { return kNoCode; }

int Component::StateValue() const { return 0; }

String Component::LoggedText() const { return String(); }

bool Component::IsVisible() const {
    if ((flags & kVisible) == 0) return false;
    return layer == 0 || (window != nullptr && layer == window->active_layer);
}

void Component::UpdatePixelRect() {
    if (window == nullptr) return;
    int c = left + window->left + 1;
    int r = top + window->top + 3;
    x1 = CellX(c);
    y1 = CellY(r);
    x2 = CellX(c + width) - 1;
    y2 = CellY(r + height) - 1;
}

void Component::InvalidateCells(int dx, int dy, int w, int h) {
    if (window == nullptr || !IsVisible() || !window->shown) return;
    ::InvalidateCells(window, dx + left + window->left + 1, dy + top + window->top + 3, w, h);
}

void Component::SetFocusFlag(bool on) {
    if (on)
        flags |= kFocused;
    else
        flags &= ~kFocused;
    if (!OnScreenKeyboard) Invalidate();
}

void Component::Detach() {
    if (window != nullptr) window->RemoveComponent(this);
}

void Component::SampleBackground() {
    if (background != -1 && (IsEnabled() || ScreenBitmap.IsClipped(x1, y1))) return;
    Rgb colour = ScreenBitmap.GetRGB(x1, y1);
    background = colour.red << 16 | colour.green << 8 | colour.blue;
}

void Component::DrawDisabled() { ScreenBitmap.BlendRect(x1, y1, x2, y2, static_cast<uint32_t>(background)); }

void Component::DrawHotkey(int x, int y) {
    if (hotkey == 0 || OnScreenKeyboard || InTinyMode()) return;
    String name = KeyName(hotkey);
    DrawShadeText(ScreenBitmap, x + 1, y + 1, 0, kAlignBottomRight, name.Data(), 100);
    DrawShadeText(ScreenBitmap, x, y, 0, kAlignBottomRight, name.Data(), -100);
}

void Component::Enable() {
    if (IsEnabled()) return;
    flags |= kEnabled;
    Invalidate();
}

void Component::Disable() {
    if (!IsEnabled()) return;
    flags &= ~kEnabled;
    Invalidate();
}

void Component::SetVisibleState(bool state) {
    if (((flags & kVisible) != 0) == state) return;
    if (state) {
        flags |= kVisible;
        Invalidate();
    } else {
        Invalidate();
        flags &= ~kVisible;
    }
    if (window != nullptr) window->map_valid = false;
}

void Component::SetDimensions(int new_left, int new_top, int new_width, int new_height) {
    if (new_left == left && new_top == top && new_width == width && new_height == height) return;
    Invalidate();
    left = new_left;
    top = new_top;
    width = new_width;
    height = new_height;
    UpdatePixelRect();
    Invalidate();
    if (window != nullptr) window->map_valid = false;
}

void Component::SetCaption(const char* text) {
    if (std::strcmp(text, caption) == 0) return;
    CopyBounded(caption, text, sizeof caption);
    Invalidate();
}

void Component::SetLayer(int new_layer) {
    if (new_layer == layer) return;
    layer = new_layer;
    Invalidate();
}

void Component::ResetPlacement(Window* owner, ComponentKind new_kind, int left_cell, int top_cell,
                               int width_cells) {
    flags = 0;
    layer = 0;
    background = -1;
    space_target = nullptr;
    kind = new_kind;
    window = owner;
    left = left_cell;
    top = top_cell;
    width = width_cells;
}

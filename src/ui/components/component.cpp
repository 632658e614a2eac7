#include "ui/components/component.h"

#include "ui/graphics/bitmap.h"
#include "ui/graphics/graphics_environment.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dirty_grid.h"
#include "ui/window/window.h"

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
    // While the on-screen keyboard is up the focus is not drawn, so nothing changes on screen.
    if (!Graphics().onscreen_keyboard) Invalidate();
}

void Component::Detach() {
    if (window != nullptr) window->RemoveComponent(this);
}

void Component::SampleBackground() {
    if (background != -1 && (IsEnabled() || ScreenBitmap.IsClipped(x1, y1))) return;
    Rgb colour = ScreenBitmap.GetRGB(x1, y1);
    background = colour.red << 16 | colour.green << 8 | colour.blue;
}

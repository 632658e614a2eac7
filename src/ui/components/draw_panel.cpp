/*
 * Paints a double frame around an area that a callback fills, and turns a drag into a change of
 * the pixel offset handed to that callback. Press runs its own loop until the pointer is released,
 * and SetScroll is where each change of the offset is clamped and a repaint requested. The limit
 * depends on both the content height and the pixel rectangle.
 */
#include "ui/components/draw_panel.h"

#include <algorithm>
#include <utility>

#include "ui/graphics/bitmap.h"
#include "ui/input/pointer.h"
#include "ui/input/user_event.h"
#include "ui/screen/screen.h"
#include "ui/window/window.h"

DrawPanel::DrawPanel(Window* owner, int left_cell, int top_cell, int width_cells, int height_cells,
                     int content_pixels, int panel_code, Painter paint)
    : content_height(content_pixels), painter(std::move(paint)) {
    kind = ComponentKind::DrawPanel;
    window = owner;
    left = left_cell;
    top = top_cell;
    width = width_cells;
    height = height_cells;
    code = panel_code;
    hotkey = 0;
    flags = kEnabled | kVisible;
    UpdatePixelRect();
    // Comes last, so the window receives a panel whose rectangle, code and flags are already set.
    if (owner != nullptr) owner->AddComponent(this);
}

// With y1 = 100, y2 = 299 and 300 pixels of content the limit is 300 - 199 + 8 = 109.
int DrawPanel::MaxScroll() const { return std::max(content_height - (y2 - y1) + 8, 0); }

void DrawPanel::SetContentHeight(int value) {
    if (value == content_height) return;
    content_height = value;
    // MaxScroll reads content_height, so the new height must be stored first. If the scroll still
    // fits, no repaint is requested here.
    if (scroll > MaxScroll()) SetScroll(MaxScroll());
}

void DrawPanel::SetScroll(int value) {
    value = std::clamp(value, 0, MaxScroll());
    if (value == scroll) return;
    scroll = value;
    Invalidate();
}

int DrawPanel::Press(int x, int y, int) {
    if (window == nullptr) return kNoCode;
    int last_y = y;
    last_x = x;
    last_content_y = y + scroll;
    while (!InputReleased()) {
        const PointerSample pointer = GetPointerState();
        last_x = pointer.x;
        last_content_y = pointer.y + scroll;
        // Moving the finger up brings later content into view.
        SetScroll(scroll + (last_y - pointer.y));
        // Updated even when SetScroll clamps, so a drag past the end builds up no debt and
        // reversing it scrolls at once.
        last_y = pointer.y;
    }
    return code;
}

void DrawPanel::Draw() {
    if (window == nullptr) return;
    Bitmap& screen = ScreenBitmap;
    screen.Bevel(x1, y1, x2, y2, kBevelRaised, 1, true, 0, 0);
    screen.Bevel(x1 + 3, y1 + 3, x2 - 3, y2 - 3, kBevelSunken, 2, true, 0, 0);
    ClipScope clip(screen, x1 + 4, y1 + 4, x2 - 4, y2 - 4);
    // Both edges are inclusive: from x1 + 4 to x2 - 4 there are x2 - x1 - 7 pixels, the width of
    // the clip.
    if (painter) painter(scroll, x1 + 4, y1 + 4, x2 - x1 - 7, y2 - y1 - 7);
}

bool DrawPanel::OpaqueRect(CellRect& rect) const {
    rect = {left + 1, top + 1, width - 2, height - 2};
    return true;
}

/*
 * Hands painting and pointer input to callbacks, holding control inside Press from the press until
 * the release. A callback left empty is skipped.
 */
#include "ui/components/paint_box.h"

#include <utility>

#include "ui/input/pointer.h"
#include "ui/input/user_event.h"
#include "ui/window/window.h"

PaintBox::PaintBox() { kind = ComponentKind::PaintBox; }

PaintBox::PaintBox(Window* owner, int left_cell, int top_cell, int width_cells, int height_cells,
                   Painter paint, PointerHandler press, PointerHandler drag, PointerHandler release) {
    Init(owner, left_cell, top_cell, width_cells, height_cells, std::move(paint), std::move(press),
         std::move(drag), std::move(release));
}

void PaintBox::Init(Window* owner, int left_cell, int top_cell, int width_cells, int height_cells,
                    Painter paint, PointerHandler press, PointerHandler drag, PointerHandler release) {
    ResetPlacement(owner, ComponentKind::PaintBox, left_cell, top_cell, width_cells);
    height = height_cells;
    painter = std::move(paint);
    on_press = std::move(press);
    on_drag = std::move(drag);
    on_release = std::move(release);
    code = kNoCode;
    hotkey = 0;
    flags = kEnabled | kVisible;
    UpdatePixelRect();
    if (owner != nullptr) owner->AddComponent(this);
}

int PaintBox::Press(int x, int y, int) {
    if (on_press) on_press(x, y);
    // Without handlers the press is not consumed and there is no wait for the release. A box with
    // any one of them still tracks the pointer to the end.
    if (!on_press && !on_drag && !on_release) return kNoCode;
    // Starts from the press position, so on_release gets a valid point even if the input is
    // released before the first sample.
    int last_x = x, last_y = y;
    while (!InputReleased()) {
        const PointerSample pointer = GetPointerState();
        last_x = pointer.x;
        last_y = pointer.y;
        if (on_drag) on_drag(last_x, last_y);
    }
    if (on_release) on_release(last_x, last_y);
    return 0;
}

void PaintBox::Draw() {
    // The painter gets the box's top left corner in screen pixels, so it must add x1 and y1 to its
    // own coordinates.
    if (painter) painter(x1, y1, *this);
}

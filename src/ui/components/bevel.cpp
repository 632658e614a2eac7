#include "ui/components/bevel.h"

#include "ui/graphics/bitmap.h"
#include "ui/screen/screen.h"
#include "ui/window/window.h"

Bevel::Bevel() { kind = ComponentKind::Bevel; }

Bevel::Bevel(Window* owner, int left_cell, int top_cell, int width_cells, int height_cells, int sunken,
             int bevel_depth) {
    Init(owner, left_cell, top_cell, width_cells, height_cells, sunken, bevel_depth);
}

void Bevel::Init(Window* owner, int left_cell, int top_cell, int width_cells, int height_cells, int sunken,
                 int bevel_depth) {
    ResetPlacement(owner, ComponentKind::Bevel, left_cell, top_cell, width_cells);
    height = height_cells;
    down = sunken;
    depth = bevel_depth;
    code = kNoCode;
    hotkey = 0;
    flags = kEnabled | kVisible;
    UpdatePixelRect();
    if (owner != nullptr) owner->AddComponent(this);
}

void Bevel::Draw() {
    if (window == nullptr) return;
    ScreenBitmap.Bevel(x1, y1, x2, y2, down, depth, true, 0, 0);
}

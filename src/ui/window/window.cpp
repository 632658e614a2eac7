/*
 * Manages a window's place and size in cells, its components and focus, and the cell map that says
 * which parts of its frame are opaque. Changes of shape, layer or components clear map_valid, and
 * UpdateScreenOwnership has the map rebuilt when it next needs it. A shown window that moves or
 * changes size marks its old cells, takes the new geometry, has the owners recomputed and then
 * marks its new cells. Components point back to their window, so those pointers, the focus and the
 * list have to change together.
 */
#include "ui/window/window.h"

#include <algorithm>
#include <cstring>

#include "foundation/format/text_routines.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dirty_grid.h"
#include "ui/window/title_text.h"
#include "ui/window/window_skin.h"

PtrArray<Window> WindowList;

Window* TopWindow() { return WindowList.IsEmpty() ? nullptr : WindowList.Get(WindowList.Count() - 1); }

void InvalidateTopFocus() {
    if (Window* top = TopWindow()) top->InvalidateFocus();
}

Window::Window() { Reset(); }

Window::Window(int left, int top, int width, int height, const char* caption) {
    Init(left, top, width, height, caption);
}

// Hiding comes first, while the window is still whole. The back pointers are cleared so that a
// component that outlives the window does not point at freed memory.
Window::~Window() {
    if (shown) hide();
    for (int i = 0; i < components.Count(); ++i) {
        Component* component = components.Get(i);
        component->window = nullptr;
        component->flags &= ~kFocused;
    }
    components.Clear();
}

// Sets the window up again without touching the component list; Reset is what empties it.
void Window::Init(int new_left, int new_top, int new_width, int new_height, const char* caption) {
    // A shown record would stay in WindowList with its shown flag cleared.
    if (shown) hide();
    if (ScreenTurned) {
        // On a turned screen a wide window is centred in the work area. Others move 3 columns
        // left, stopping at 0: left 10 becomes 7 and left 2 becomes 0.
        if (new_width + 1 >= ScreenColumns - 12)
            new_left = (WorkColumns - new_width - 2) / 2;
        else
            new_left = new_left <= 2 ? 0 : new_left - 3;
        // The 7 is the 4 frame rows plus the shift of 3, so the window moves down only when it
        // still ends inside the work area.
        if (new_top + new_height + 7 < WorkRows) new_top += 3;
    }
    left = std::clamp(new_left, -kMaxOffset, kMaxOffset);
    top = std::clamp(new_top, -kMaxOffset, kMaxOffset);
    width = std::clamp(new_width, 0, kMaxCells);
    height = std::clamp(new_height, 0, kMaxCells);
    UpdateRects();
    focus = nullptr;
    control_list = nullptr;
    code_filter = nullptr;
    active_layer = 0;
    creation_layer = 0;
    shown = false;
    active = false;
    type_ahead[0] = '\0';
    back_color = kDefaultWindowColor;
    // Applies the on-screen limits to the position just set. As shown is already false, no cells
    // are marked.
    MoveTo(left, top, false);
    AllocateCellMap();
    map_valid = false;
    // A placeholder that no caption equals, so that SetCaption always takes the text.
    title[0] = '\x01';
    title[1] = '\0';
    SetCaption(caption);
}

void Window::Reset() {
    if (shown) hide();
    for (int i = 0; i < components.Count(); ++i) {
        components.Get(i)->window = nullptr;
        components.Get(i)->flags &= ~kFocused;
    }
    components.Clear();
    active_layer = 0;
    creation_layer = 0;
    focus = nullptr;
    control_list = nullptr;
    code_filter = nullptr;
    shown = false;
    active = false;
    title[0] = '\0';
    type_ahead[0] = '\0';
    back_color = kDefaultWindowColor;
    cell_map.clear();
    map_width = map_height = 0;
    map_valid = false;
    title_tab_width = 0;
    left = top = 0;
    width = height = 10;
    UpdateRects();
}

// The map covers at least the whole screen, so a window that changes size within it keeps its
// buffer. When the size is unchanged the old codes stay, and BuildCellMap overwrites those of the
// frame.
void Window::AllocateCellMap() {
    int w = std::max(ScreenColumns, width + 2);
    int h = std::max(ScreenRows, height + 4);
    if (w == map_width && h == map_height && !cell_map.empty()) return;
    map_width = w;
    map_height = h;
    cell_map.assign(static_cast<size_t>(w) * h, kCellOutside);
}

void Window::MarkFrameDirty() { InvalidateCells(this, left, top, FrameColumns(), FrameRows()); }

// The frame adds one column on each side, three rows above the client area and one below. With
// left 5 and width 10 the frame spans columns 5 to 16 and the client 6 to 15. Right and bottom are
// inclusive, hence the - 1.
void Window::UpdateRects() {
    frame = {CellX(left), CellY(top), CellX(left + width + 2) - 1, CellY(top + height + 4) - 1};
    client = {CellX(left + 1), CellY(top + 3), CellX(left + width + 1) - 1, CellY(top + height + 3) - 1};
    for (int i = 0; i < components.Count(); ++i) components.Get(i)->UpdatePixelRect();
}

void Window::SetCaption(const char* text) {
    if (text == nullptr) text = "";
    if (std::strcmp(text, title) == 0) return;
    CopyBounded(title, text, sizeof title);
    // The width in cells: a title of 62 pixels with cells 8 wide gives 64 / 8 + 4 = 12. The max
    // keeps the division valid while the cell width is 0.
    title_tab_width = (TitleTextWidth(title) + 2) / std::max(CellWidth, 1) + 4;
    map_valid = false;
    InvalidateCells(this, left, top, FrameColumns(), 3);
}

void Window::MoveTo(int new_left, int new_top, bool force) {
    new_left = std::clamp(new_left, -kMaxOffset, kMaxOffset);
    new_top = std::clamp(new_top, -kMaxOffset, kMaxOffset);
    if (!force) {
        // An unforced move keeps 12 frame columns in reach at either side: with width 30 the left
        // stops at -20, and the frame then ends at column 11. At the bottom 6 rows stay, and a
        // negative top is left to windows at least as high as the screen.
        new_left = std::max(new_left, 10 - width);
        if (new_left >= ScreenColumns - 11) new_left = ScreenColumns - 12;
        if (new_top < 0 && height < ScreenRows) new_top = 0;
        if (new_top >= ScreenRows - 5) new_top = ScreenRows - 6;
    }
    if (new_left == left && new_top == top) return;
    // The old place has to be marked while the owner bits still show the window there; afterwards
    // InvalidateCells would skip those cells.
    if (shown) MarkFrameDirty();
    left = new_left;
    top = new_top;
    UpdateRects();
    if (shown) {
        UpdateScreenOwnership();
        MarkFrameDirty();
    }
}

void Window::SetSize(int new_width, int new_height) {
    new_width = std::clamp(new_width, 0, kMaxCells);
    new_height = std::clamp(new_height, 0, kMaxCells);
    if (new_width == width && new_height == height) return;
    if (shown) MarkFrameDirty();
    width = new_width;
    height = new_height;
    // The bottom limit is applied before the top one, so a window that is too high starts at row 0
    // and runs over at the bottom. Top 50 with height 10 becomes 46.
    if (top + height > 56) top = 56 - height;
    if (top < 0) top = 0;
    if (width > 65)
        left = 0;
    else if (left + width > 63)
        left = 63 - width;
    AllocateCellMap();
    map_valid = false;
    UpdateRects();
    if (shown) {
        UpdateScreenOwnership();
        MarkFrameDirty();
    }
}

void Window::Center(bool whole_screen) {
    int columns = whole_screen ? ScreenColumns : WorkColumns;
    int rows = whole_screen ? ScreenRows : WorkRows;
    // The frame is 2 columns wider and 4 rows higher than the client area: on 80 columns a width
    // of 30 gives left 24.
    MoveTo((columns - width - 2) / 2, (rows - height - 4) / 2, false);
}

// Half of the change goes to each side, so dw = 10 moves the left edge by 5. With mixed signs the
// first SetSize sets both sizes and the last one finds nothing to do.
void Window::Grow(int dw, int dh) {
    int new_width = width + dw, new_height = height + dh;
    // Shrink before moving and grow after it, so that the unforced move sees the final size.
    if (dw < 0 || dh < 0) SetSize(new_width, new_height);
    MoveTo(left - dw / 2, top - dh / 2, false);
    if (dw > 0 || dh > 0) SetSize(new_width, new_height);
}

void Window::Invalidate() { MarkFrameDirty(); }

void Window::SetBackColor(int colour) {
    back_color = colour;
    Invalidate();
}

void Window::SetActive(bool on) {
    if (active == on) return;
    active = on;
    Invalidate();
}

void Window::SetActiveLayer(int layer) {
    if (layer == active_layer) return;
    // The old layer's components are marked before the switch and the new layer's after it, so
    // each group is on the active layer when it is marked.
    for (int i = 0; i < components.Count(); ++i)
        if (components.Get(i)->layer == active_layer) components.Get(i)->Invalidate();
    active_layer = layer;
    for (int i = 0; i < components.Count(); ++i)
        if (components.Get(i)->layer == active_layer) components.Get(i)->Invalidate();
    map_valid = false;
}

// Marks no cells; a caller that needs a repaint has to ask for it.
void Window::SetComponentsLayer(int layer, int count, Component* const* list) {
    for (int i = 0; i < count; ++i)
        if (list[i] != nullptr) list[i]->layer = layer;
    map_valid = false;
}

void Window::AddComponent(Component* component) {
    if (component == nullptr) return;
    if (component->window != nullptr && component->window != this) component->Detach();
    // Adding a component again moves it to the end of the list instead of entering it twice.
    components.Remove(component);
    component->window = this;
    component->layer = creation_layer;
    components.Append(component);
    component->UpdatePixelRect();
    map_valid = false;
    if (focus == nullptr && component->MayTakeFocus()) {
        focus = component;
        component->flags |= kFocused;
    }
    component->Invalidate();
}

// Does not clear the flag of an earlier holder, and leaves focus as it is when no component
// qualifies; RemoveComponent therefore resets both first.
void Window::FocusFirstAvailable() {
    for (int i = 0; i < components.Count(); ++i) {
        Component* candidate = components.Get(i);
        if (candidate->MayTakeFocus()) {
            focus = candidate;
            candidate->SetFocusFlag(true);
            return;
        }
    }
}

void Window::RemoveComponent(Component* component) {
    if (component == nullptr || !components.Remove(component)) return;
    map_valid = false;
    component->window = nullptr;
    if (control_list == component) control_list = nullptr;
    if (focus == component) {
        component->flags &= ~kFocused;
        focus = nullptr;
        FocusFirstAvailable();
    }
}

void Window::RaiseComponent(Component* component) {
    int index = components.IndexOf(component);
    if (index < 0 || index == components.Count() - 1) return;
    components.RemoveAt(index);
    components.Append(component);
    map_valid = false;
    component->Invalidate();
}

void Window::LowerComponent(Component* component) {
    int index = components.IndexOf(component);
    if (index <= 0) return;
    components.RemoveAt(index);
    components.Prepend(component);
    map_valid = false;
    component->Invalidate();
}

// When codes repeat, the component nearest the start of the list wins, so raising or lowering one
// can change the answer.
Component* Window::FindComponentByCode(int code) const {
    for (int i = 0; i < components.Count(); ++i)
        if (components.Get(i)->code == code) return components.Get(i);
    return nullptr;
}

Component* Window::FindComponentByHotkey(int key) const {
    for (int i = 0; i < components.Count(); ++i)
        if (components.Get(i)->hotkey == key) return components.Get(i);
    return nullptr;
}

// A refused component leaves the present focus untouched.
bool Window::SetFocusTo(Component* component) {
    if (component == nullptr || !component->MayTakeFocus()) return false;
    if (focus != nullptr && focus != component) focus->SetFocusFlag(false);
    focus = component;
    component->SetFocusFlag(true);
    return true;
}

void Window::InvalidateFocus() {
    if (focus != nullptr) focus->Invalidate();
}

void Window::ShowOrInvalidate() {
    if (!shown)
        show(true);
    else
        Invalidate();
}

// Takes coordinates relative to the frame's corner; anything beyond the map reads as outside.
uint8_t Window::CellCode(int x, int y) const {
    if (x < 0 || y < 0 || x >= map_width || y >= map_height) return kCellOutside;
    return cell_map[static_cast<size_t>(y) * map_width + x];
}

// Writes the frame's shape first and then lays the opaque components over it, so a component on
// translucent tiles still hides the windows below.
void Window::BuildCellMap() {
    AllocateCellMap();
    WindowSkin* skin = ActiveWindowSkin();
    for (int y = 0; y < FrameRows(); ++y) {
        for (int x = 0; x < FrameColumns(); ++x) {
            FrameTile tile = skin != nullptr ? skin->FrameShape(*this, x, y) : FrameTile{};
            // A tile's row and column in the skin share one byte: ty = 2 and tx = 3 give 35.
            uint8_t code =
                tile.kind == 1 ? uint8_t{kCellOutside} : static_cast<uint8_t>(tile.ty * 16 + tile.tx);
            cell_map[static_cast<size_t>(y) * map_width + x] = code;
        }
    }
    for (int i = 0; i < components.Count(); ++i) {
        Component* component = components.Get(i);
        CellRect rect;
        if (!component->IsVisible() || !component->OpaqueRect(rect)) continue;
        // Component rectangles count from the client area, so (0, 0) lies at map column 1, row 3.
        // One that does not fit the map is skipped whole, which keeps the writes below inside the
        // buffer; its cells keep their frame codes.
        if (rect.left < 0 || rect.top < 0 || rect.left + 1 + rect.width >= map_width ||
            rect.top + 3 + rect.height >= map_height)
            continue;
        for (int y = rect.top + 3; y < rect.top + 3 + rect.height; ++y)
            for (int x = rect.left + 1; x < rect.left + 1 + rect.width; ++x)
                cell_map[static_cast<size_t>(y) * map_width + x] = kCellOpaqueComponent;
    }
    map_valid = true;
}

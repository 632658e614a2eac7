#pragma once
// Window: a rectangle of screen cells with a frame and a title bar, holding an ordered list of
// components. The code that opens a window owns the record (as a rule a local of the dialog) and
// keeps it alive while it is shown; the toolkit keeps only pointers. Shown windows form WindowList,
// whose order is the stacking order; the compositor repaints them from their cell maps.
//
// Geometry is in screen cells: left and top place the frame's top-left corner, width and height
// give the client area, and the frame adds 1 column on each side, 3 title rows on top and 1 row
// below.
#include <cstdint>
#include <vector>

#include "foundation/containers/ptr_array.h"
#include "ui/components/component.h"
#include "ui/graphics/bitmap.h"

// Codes of the cell map, one byte a frame cell; 0..239 are frame tile codes ty * 16 + tx.
enum CellMapCode : uint8_t {
    kCellFrameTileLast = 239,
    kCellOpaqueComponent = 254,
    kCellOutside = 255,
};

// Back colours with a meaning of their own; others are palette colours.
inline constexpr int kDefaultWindowColor = -1;
inline constexpr int kNoBackground = 256;

class Window {
  public:
    static constexpr int kTitleSize = 128;
    static constexpr int kTypeAheadSize = 32;
    // Client sizes are kept within 0..kMaxCells (callers include API clients); no screen is larger.
    static constexpr int kMaxCells = 256;
    // Positions likewise stay within +-kMaxOffset cells, so no cell sum overflows.
    static constexpr int kMaxOffset = 4096;
    using CodeFilter = int (*)(int code);

    // A reset record, not initialised (see Reset).
    Window();
    Window(int left, int top, int width, int height, const char* caption);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // Hides the window when shown and detaches every component (components are not freed).
    ~Window();

    // Geometry, flags and title from scratch; in portrait mode the position is adapted first.
    void Init(int left, int top, int width, int height, const char* caption);
    // The default state of a record that is reused: no components, not shown, size 10 x 10 at 0, 0.
    void Reset();

    // Nothing when the text equals the title; else takes at most 127 characters and repaints the
    // title rows.
    void SetCaption(const char* text);
    // Without force the window is kept on the screen.
    void MoveTo(int left, int top, bool force);
    // Keeps the window within 63 columns and 56 rows.
    void SetSize(int width, int height);
    // Centres on the whole screen or on the work area.
    void Center(bool whole_screen);
    // Resizes by dw columns and dh rows around the centre.
    void Grow(int dw, int dh);
    // Marks the whole frame dirty for this window.
    void Invalidate();
    void SetBackColor(int colour);
    void SetActive(bool active);
    void SetCreationLayer(int layer) { creation_layer = layer; }
    void SetActiveLayer(int layer);
    void SetComponentsLayer(int layer, int count, Component* const* components);

    // Attaches a component on top (every kind's constructor ends with it); it may take the focus.
    void AddComponent(Component* component);
    // Detaches a component; the focus moves to the first focusable visible one when it had it.
    void RemoveComponent(Component* component);
    void RaiseComponent(Component* component);
    void LowerComponent(Component* component);
    Component* FindComponentByCode(int code) const;
    Component* FindComponentByHotkey(int key) const;
    // False (nothing changes) unless the component is focusable and visible.
    bool SetFocusTo(Component* component);
    void InvalidateFocus();
    // Shows the window, or repaints it when it is already shown.
    void ShowOrInvalidate();

    // Shows and activates the window (the top one is made inactive when asked), sliding it in over
    // 250 ms when "WNDANM" asks for it; nothing when already shown.
    void show(bool deactivate_others);
    // Takes the window off the screen; the top window left becomes active.
    void hide();
    // The dialog loop (dialog_loop.h): shows the window (null: the desktop), waits for user events
    // and returns the first code a component reports, or -1.
    static int DoEvents(Window* window, int toolbar, int mode, int timeout_ms);

    // Repaints the part of the window inside a rectangle of cells relative to the frame origin.
    void Paint(int x, int y, int w, int h);

    // Recomputes both pixel rectangles and every component's pixel rectangle.
    void UpdateRects();
    // The cell map code of frame cell (x, y); kCellOutside beyond the map.
    uint8_t CellCode(int x, int y) const;
    // Rebuilds the cell map from the skin's frame shape and the opaque components.
    void BuildCellMap();

    int FrameColumns() const { return width + 2; }
    int FrameRows() const { return height + 4; }

    int left = 0;
    int top = 0;
    int width = 10;
    int height = 10;
    PixelRect frame;
    PixelRect client;
    char title[kTitleSize] = {};
    int title_tab_width = 0;  // cells
    int back_color = kDefaultWindowColor;
    int active_layer = 0;
    int creation_layer = 0;
    PtrArray<Component> components;
    std::vector<uint8_t> cell_map;
    int map_width = 0;
    int map_height = 0;
    bool map_valid = false;
    bool shown = false;
    bool active = false;
    Component* focus = nullptr;
    // The list box that receives typed codes and type-ahead text.
    Component* control_list = nullptr;
    char type_ahead[kTypeAheadSize] = {};
    CodeFilter code_filter = nullptr;

  private:
    void AllocateCellMap();
    void MarkFrameDirty();
    void FocusFirstAvailable();
};

// The shown windows, bottom first; the last one is the active window.
extern PtrArray<Window> WindowList;
// The top window, or null.
Window* TopWindow();
// Marks the focused component of the top window dirty.
void InvalidateTopFocus();

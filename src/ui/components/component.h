#pragma once
// Component: the base of every on-screen control. A component lives in one Window, placed on the
// window's client grid in cells; the window keeps a list of pointers to its components (it never
// owns them), routes presses to them and repaints them through the compositor. A kind's constructor
// ends by attaching the component to its window; the destructor detaches it.
#include <cstdint>

#include "foundation/text/string.h"

class Window;

// The 320 x 240 display mode, in which the kinds draw less.
bool InTinyMode();

enum class ComponentKind : uint8_t {
    None = 0,
    Button = 1,
    ListBox = 2,
    Label = 3,
    Edit = 4,
    Bar = 5,
    CheckBox = 6,
    ColorBox = 7,
    Bevel = 8,
    KeyboardPanel = 9,
    DrawPanel = 10,
    Chart = 11,
    PaintBox = 12,
    Memo = 13,
    VideoView = 14,
    Grid = 15,
};

enum ComponentFlags : int {
    kFocused = 1,
    kFocusable = 2,
    kEnabled = 4,
    kVisible = 8,
};

// A rectangle in the owning window's client cells.
struct CellRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class Component {
  public:
    static constexpr int kCaptionSize = 128;
    // Press answers this when there is nothing to report.
    static constexpr int kNoCode = -1;

    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    // Detaches from the window.
    virtual ~Component();

    // x, y are screen pixels of a pointer press (key 0); key 1 for a keyboard press. The code to
    // report to the dialog loop, or kNoCode.
    virtual int Press(int x, int y, int key);
    // Paints into the screen bitmap inside the compositor's clip.
    virtual void Draw();
    // A rectangle in client cells that the component paints completely by itself.
    virtual bool OpaqueRect(CellRect& rect) const;

    // What the dialog loop asks of the kind holding the focus:
    // whether a typed character opens its editor with that character first (edit boxes);
    virtual bool AcceptsTyping() const;
    // whether the arrow and page keys scroll it by presses at its corners (lists, scrolling memos);
    virtual bool ScrollsByKeys() const;
    // its own keys (page keys and check toggling of lists, a grid's cursor): a code, or kNoCode;
    virtual int FocusKey(int key, int character);
    // the value logged with a press (a button's state), and its text as a log may show it (an edit
    // box's text; a password field gives asterisks).
    virtual int StateValue() const;
    virtual String LoggedText() const;

    ComponentKind Kind() const { return kind; }
    bool IsFocusable() const { return (flags & kFocusable) != 0; }
    bool IsEnabled() const { return (flags & kEnabled) != 0; }
    bool IsFocused() const { return (flags & kFocused) != 0; }
    // Visible, and on layer 0 or the owner's active layer.
    bool IsVisible() const;
    // Focusable and visible: may take the focus.
    bool MayTakeFocus() const { return IsFocusable() && (flags & kVisible) != 0; }

    // Recomputes the pixel rectangle from the grid rectangle and the window's position; nothing
    // while detached.
    void UpdatePixelRect();
    // Marks a cell rectangle relative to the component's grid origin dirty; nothing unless attached,
    // visible and the window shown.
    void InvalidateCells(int dx, int dy, int w, int h);
    void Invalidate() { InvalidateCells(0, 0, width, height); }
    // Sets or clears the focused flag and repaints (not with the on-screen keyboard, which draws no
    // focus).
    void SetFocusFlag(bool on);
    // Leaves the owning window (which moves its focus on); nothing while detached.
    void Detach();
    // Right before Draw: samples the screen colour under the top-left pixel when the background is
    // unknown, or on every paint while the component is disabled (so it fades into what is below).
    void SampleBackground();
    // Paints the pixel rectangle half-way toward the sampled background (the disabled look).
    void DrawDisabled();
    // The hotkey's name, embossed, with its bottom-right corner at (x, y); nothing without a hotkey,
    // with the on-screen keyboard or in the 320 x 240 mode.
    void DrawHotkey(int x, int y);

    // The common operations; each does nothing when the value is unchanged and repaints otherwise.
    void SetEnableState(bool state) { state ? Enable() : Disable(); }
    void Enable();
    void Disable();
    // Showing sets the flag and repaints; hiding repaints the old area first.
    void SetVisibleState(bool state);
    void Hide() { SetVisibleState(false); }
    void SetDimensions(int new_left, int new_top, int new_width, int new_height);
    void MoveTo(int new_left, int new_top) { SetDimensions(new_left, new_top, width, height); }
    // Copies at most 127 characters.
    virtual void SetCaption(const char* text);
    void SetLayer(int new_layer);
    // The first step of every component's Init: no flags, every layer, no own background and no
    // space target, the kind, the owner and the place in cells.
    void ResetPlacement(Window* owner, ComponentKind new_kind, int left_cell, int top_cell, int width_cells);
    // The press of the remote object server: the kind's own Press.
    int Click(int x, int y, int key) { return Press(x, y, key); }

    // Whether the pixel point lies inside the pixel rectangle (inclusive).
    bool Contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }

    ComponentKind kind = ComponentKind::None;
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;          // pixel rectangle on the screen, inclusive
    int left = 0, top = 0, width = 0, height = 0;  // cells of the window's client area
    int code = kNoCode;
    int hotkey = 0;
    int flags = 0;
    int layer = 0;
    char caption[kCaptionSize] = {};
    // Pressed in place of this component when Space activates it while it holds the focus.
    Component* space_target = nullptr;
    Window* window = nullptr;
    // 0x00RRGGBB under the top-left pixel, for the disabled look; -1 until sampled.
    int background = -1;
};

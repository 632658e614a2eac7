#pragma once
// What the window core asks of the skin: the shape of a frame, which frame tiles let lower windows
// show through, and whether it paints frames and inactive windows itself. Without a skin every frame
// cell is opaque tile (0, 0) and the core paints the plain frame.
class Window;

// Kind 1 lies outside the window's shape; any other kind is drawn with tile (tx, ty).
struct FrameTile {
    int kind = 2;
    int tx = 0;
    int ty = 0;
};

class WindowSkin {
  public:
    virtual ~WindowSkin() = default;
    // The tile for frame cell (x, y) of a window (frame cells, 0..width+1 by 0..height+3).
    virtual FrameTile FrameShape(const Window& window, int x, int y) const = 0;
    // Whether the frame tile of a cell map code (ty * 16 + tx) lets what lies below show through.
    virtual bool IsTileTranslucent(int code) const = 0;
    // Whether PaintFrame replaces the plain frame and background.
    virtual bool PaintsFrames() const = 0;
    virtual void PaintFrame(Window& window) = 0;
    // Whether PaintInactive replaces the stipple over inactive windows.
    virtual bool PaintsInactive() const = 0;
    virtual void PaintInactive(Window& window) = 0;
};

// The skin in use, or null; the skin module sets it and outlives its use.
void SetWindowSkin(WindowSkin* skin);
WindowSkin* ActiveWindowSkin();

#pragma once
// The display a screen buffer is shown on. The compositor draws into ScreenBitmap and hands each
// repainted rectangle to the active back-end; the back-ends (framebuffer, console, shared memory,
// X11, and the memory display below) differ only in where the pixels go.
#include <memory>
#include <optional>

class Bitmap;

struct DisplaySize {
    int width = 0;
    int height = 0;
};

class DisplayBackend {
  public:
    virtual ~DisplayBackend() = default;
    // Opens the display for a screen number; its depth in bytes per pixel (1-4), or nullopt when it
    // cannot be opened.
    virtual std::optional<int> Open(int screen_number) = 0;
    // The pixel size of the display.
    virtual DisplaySize Size() const = 0;
    // Switches to width x height at bits per pixel and takes its output from the screen bitmap;
    // false when the mode cannot be set.
    [[nodiscard]] virtual bool SetMode(int width, int height, int bits_per_pixel, int screen_number) = 0;
    // Around every compositor pass.
    virtual void BeginPass(int width, int height, int depth) {}
    virtual void EndPass() {}
    // Shows the inclusive pixel rectangle of the screen bitmap (in the screen's own coordinates,
    // also when the bitmap holds a band of rows).
    virtual void Flush(const Bitmap& screen, int x1, int y1, int x2, int y2) = 0;
    // While the program's console is shown; a display that is switched away is not flushed.
    virtual bool IsActive() const { return true; }
    // The framebuffer is the one output that a band buffer may feed: it shows each band at once.
    virtual bool ShowsBands() const { return false; }
    // Gives the display up; nothing when it was not opened.
    virtual void Close() = 0;
};

// The back-end in use (null before one is chosen); the screen module owns it.
DisplayBackend* ActiveDisplay();
void SetDisplayBackend(std::unique_ptr<DisplayBackend> backend);

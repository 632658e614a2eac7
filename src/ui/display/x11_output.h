#pragma once
// The screen in one fixed-size X11 window. Flushed rectangles are put on the window from the
// screen's own buffer, or, when it must be turned, from a copy turned into the window's image; X
// events become key and pointer input, the window manager's close button a shutdown request, and
// the "CLIPBOARD" selection is exchanged with other clients. Xlib stays inside x11_output.cpp (its Window
// clashes with ours).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/text/string.h"
#include "ui/graphics/bitmap.h"

// The settings that place the window.
struct X11WindowSettings {
    std::optional<int> screen;  // "SCREEN": window number on a screen tiled with program windows
    String geometry;            // "GEOMETRY": "WxH+X+Y"; its offsets place the window
    bool move_mouse = false;    // "XWindowsMoveMouse": pointer to (32, 32) of the root window
    bool full_screen = false;   // "FullScreen"
    String version;             // for the title "Orvanto %s"
};

// Where the window goes on an X screen: a tile of the grid for "SCREEN" when the screen is an
// exact multiple of the window, else centred; the offsets of "GEOMETRY" win over both.
struct WindowPlace {
    int x = 0;
    int y = 0;
    bool operator==(const WindowPlace&) const = default;
};
WindowPlace PlaceWindow(int screen_width, int screen_height, int width, int height,
                        const X11WindowSettings& settings);
// The size part of "GEOMETRY" when the whole value parses as "WxH+X+Y".
std::optional<std::pair<int, int>> GeometrySize(const String& geometry);

// Where X input goes; the display connects these (keys to the keysym translation, the pointer to
// TransformPointer, the close button and a lost connection to the shutdown request).
struct X11InputSink {
    std::function<void(uint32_t keysym, bool pressed)> key;
    std::function<void(int x, int y, bool pressed)> pointer;
    std::function<void()> focus_lost;
    std::function<void()> close_requested;
    // The connection to the X server broke; told once, from the event pump. Nothing is drawn or
    // read from then on, and Close only frees what is left.
    std::function<void()> connection_lost;
};

class X11Output {
  public:
    X11Output();
    X11Output(const X11Output&) = delete;
    X11Output& operator=(const X11Output&) = delete;
    ~X11Output();

    // Opens the default display; false when there is none.
    [[nodiscard]] bool Open();
    bool IsOpen() const;
    // Bytes per pixel of the X display (1-4).
    int BytesPerPixel() const;
    int ScreenWidth() const;
    int ScreenHeight() const;

    // Creates the window of width x height and its image. False, with everything closed again,
    // when any step fails.
    [[nodiscard]] bool CreateWindow(int width, int height, const X11WindowSettings& settings,
                                    X11InputSink sink);
    bool HasWindow() const;
    // The window's own image (the output's orientation), made at the first call; what is drawn in
    // it is shown by PutRect.
    Bitmap& Image();
    // Puts that part of the image on the window.
    void PutRect(int x, int y, int width, int height);
    // Whether pixels has the window's size and depth, so that PutRectOf can show it as it is.
    bool CanShow(const Bitmap& pixels) const;
    // Puts that part of pixels on the window straight from its buffer, without a copy of the
    // window's own; exposures are then repainted from pixels, which must live as long as the window
    // (its buffer may be made again: each put reads it afresh, and puts nothing while it no longer
    // fits).
    void PutRectOf(const Bitmap& pixels, int x, int y, int width, int height);
    // The connection's descriptor (-1 when closed), which is readable when events arrive.
    int ConnectionDescriptor() const;
    // Flushes the output and handles pending events.
    void EndPass();
    // Handles every pending event; true when any was handled.
    bool PumpEvents();
    void Close();

    // The clipboard: the stored text is served to other clients; fetching asks the selection's
    // owner for its text and waits at most a second for the answer, keeping the stored text
    // when none comes.
    void ClaimClipboard();
    std::optional<String> FetchClipboard();
    void SetClipboardSource(std::function<String()> source);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

#pragma once
// The Linux framebuffer and the virtual console it is shown on. Opening takes the console over
// (graphics mode, raw keyboard, process-controlled switching) unless in safe mode, maps the
// framebuffer and clears it; every step that fails undoes the ones before it, and Close gives the
// console back as it was found. All device calls go through Sys(), so tests replace them.
//
// A console switch arrives as SIGUSR1 (release) or SIGUSR2 (acquire). The handlers only note it
// and wake the scheduler; the "Console switch" process then acknowledges the release, suspends or
// resumes the pointer and marks the screen for a full repaint.
#include <linux/vt.h>

#include <cstdint>
#include <optional>

#include "foundation/text/string.h"
#include "ui/display/console_list.h"
#include "ui/graphics/bitmap.h"

struct FramebufferSettings {
    bool safe = false;     // command-line word "safe": the console is left alone
    int console = 0;       // "CONSOLE"
    ConsoleList consoles;  // "CONSOLES"
    String device;         // environment "FRAMEBUFFER"; empty for "/dev/fb0", then "/dev/fb/0"
    int low_memory = 0;    // "LOWMEMORY"
};

struct FramebufferInfo {
    int width = 0;  // visible resolution
    int height = 0;
    int bits = 0;
    int line_length = 0;
    int x_offset_bytes = 0;
    char id[17] = {};
};

// Opens the framebuffer device, reads its information and closes it again; nullopt when no
// device opens or it gives no information.
std::optional<FramebufferInfo> ProbeFramebuffer(const String& device);

class Framebuffer {
  public:
    Framebuffer() = default;
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;
    ~Framebuffer() { Close(); }

    // Nothing when already open. False when any step fails; nothing is left changed then.
    [[nodiscard]] bool Open(const FramebufferSettings& settings);
    void Close();
    bool IsOpen() const { return memory_ != nullptr; }

    const FramebufferInfo& Info() const { return info_; }
    int BytesPerPixel() const { return (info_.bits + 7) / 8; }
    // The mapped pixels (line length x height bytes); null when closed.
    uint8_t* Memory() { return memory_; }
    // The console descriptor, -1 when no console is open.
    int ConsoleDescriptor() const { return console_fd_; }
    // This program's console is in the foreground.
    bool IsConsoleActive() const { return console_active_; }

    void Clear();
    // Copies the inclusive rectangle of source, a picture of width x height (a band of it may be
    // all the source holds), to the framebuffer: centred (vertically too unless centre_vertically
    // is false) and clipped to the physical screen.
    void Put(const Bitmap& source, int width, int height, PixelRect r, bool centre_vertically);
    // Puts the 256 palette colours in the framebuffer's colour map (one byte a pixel only).
    bool LoadPalette();
    // Whether the last picture put was centred with an offset (the acquire then clears first).
    bool IsOffset() const { return offset_; }

    // The scheduler side of the switch signals: handles what the handlers noted.
    bool HandleConsoleSignals();
    // What the release and acquire do once a signal has been noted (tests call them directly).
    void ReleaseConsole();
    void AcquireConsole();

  private:
    [[nodiscard]] bool OpenConsole(const FramebufferSettings& settings);
    [[nodiscard]] bool OpenDevice(const FramebufferSettings& settings);
    [[nodiscard]] bool TakeOverConsole();
    void InstallSwitchSignals();
    void RemoveSwitchSignals();
    void GiveBackConsole();

    FramebufferInfo info_;
    int console_fd_ = -1;
    int fb_fd_ = -1;
    uint8_t* memory_ = nullptr;
    size_t mapped_ = 0;
    bool console_active_ = true;
    bool graphics_mode_ = false;
    bool raw_keyboard_ = false;
    bool process_switching_ = false;
    bool offset_ = false;
    bool safe_ = false;
    vt_mode saved_vt_mode_{};  // the switching mode found, given back on close
    bool saved_mode_known_ = false;
};

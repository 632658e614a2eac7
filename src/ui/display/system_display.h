#pragma once
// The machine's own display: a shared-memory area that a viewer process shows ("SharedMemoryDisplay"),
// an X11 window when an X display of the right depth is reachable, else the Linux framebuffer with
// its virtual console. It chooses the output when the mode is set, turns the picture for portrait
// and upside-down mounting, scales it for "ScreenSizeHack" and centres it on a larger framebuffer.
// When nothing opens the program runs on without a local display and leaves standard input alone.
#include <memory>
#include <optional>
#include <string_view>

#include "foundation/text/string.h"
#include "ui/display/console_list.h"
#include "ui/display/framebuffer.h"
#include "ui/display/shared_memory_output.h"
#include "ui/display/x11_output.h"
#include "ui/graphics/bitmap.h"
#include "ui/screen/display_backend.h"

enum class DisplayKind { None, SharedMemory, X11, Framebuffer };

// The settings the display reads when it opens and sets a mode; FromProgramSettings takes them
// from the program settings and the environment.
struct SystemDisplaySettings {
    bool shared_memory = false;  // "SharedMemoryDisplay"
    String shared_memory_name = kSharedDisplayName;
    bool safe = false;    // command-line word "safe"
    int console = 0;      // "CONSOLE"
    String consoles;      // "CONSOLES"
    int force_width = 0;  // "ForceScrWidth" and "ForceScrHeight", both needed
    int force_height = 0;
    bool size_hack = false;  // "ScreenSizeHack"
    int low_memory = 0;      // "LOWMEMORY"
    String framebuffer;      // environment "FRAMEBUFFER"
    bool use_x11 = true;     // false keeps the X display out of the choice
    X11WindowSettings x11;

    static SystemDisplaySettings FromProgramSettings(bool safe);
};

class SystemDisplay : public DisplayBackend {
  public:
    explicit SystemDisplay(SystemDisplaySettings settings);
    ~SystemDisplay() override;

    // The output's depth in bytes per pixel: 2 for shared memory, the X display's, else the
    // framebuffer's (logged "detected screen depth"), 2 when no framebuffer opens.
    std::optional<int> Open(int screen_number) override;
    // The forced size, else the shared-memory 800 x 600, the X screen (or "GEOMETRY"), the
    // framebuffer's visible size, else 800 x 600. Remembered after the first call.
    DisplaySize Size() const override;
    // The program screen is width x height (portrait when turned). Closes the present output, then
    // opens shared memory, the X window or the framebuffer and console; false when none opens.
    [[nodiscard]] bool SetMode(int width, int height, int bits_per_pixel, int screen_number) override;
    void BeginPass(int width, int height, int depth) override;
    void EndPass() override;
    void Flush(const Bitmap& screen, int x1, int y1, int x2, int y2) override;
    bool IsActive() const override { return input_focus_ && IsConsoleActive(); }
    bool ShowsBands() const override;
    void Close() override;

    DisplayKind Kind() const { return kind_; }
    bool IsConsoleActive() const;
    const ConsoleList& Consoles() const { return consoles_; }
    // Console switching: this console goes to text mode and the other is activated.
    void SwitchToConsole(int index);
    void ActivateConsole(int number);
    // A multiplexed terminal gives this instance the input or takes it away.
    void SetInputFocus(bool on);
    Framebuffer& FramebufferOutput() { return framebuffer_; }
    SharedMemoryOutput& SharedMemory() { return shared_; }
    X11Output& X11() { return x11_; }
    // The size of the physical output.
    int OutputWidth() const { return output_width_; }
    int OutputHeight() const { return output_height_; }

  private:
    bool OpenX11Window(int width, int height);
    void OpenFramebufferOutput();
    void FlushFramebuffer(const Bitmap& source, PixelRect r);
    void CloseOutput(bool final_close);

    SystemDisplaySettings settings_;
    ConsoleList consoles_;
    DisplayKind kind_ = DisplayKind::None;
    mutable std::optional<DisplaySize> size_;
    std::optional<int> depth_;
    bool x11_available_ = false;
    bool input_focus_ = true;
    int turn_ = 0;
    int program_width_ = 0;
    int program_height_ = 0;
    int output_width_ = 0;
    int output_height_ = 0;
    Bitmap turned_;     // the framebuffer's picture in its orientation, when it is turned
    Bitmap size_hack_;  // the "ScreenSizeHack" copy, k x 80 by k x 60
    Framebuffer framebuffer_;
    SharedMemoryOutput shared_{settings_.shared_memory_name};
    X11Output x11_;
};

// Whether the screen is shown: this instance has the input and its console is in front.
bool IsDisplayActive();
bool IsConsoleActive();
int ConsoleCount();
int ConsoleIndex();
// The console at that position of the list, or with that number, comes to the front; this one
// goes to text mode. Nothing without a console.
void SwitchToConsole(int index);
void ActivateConsole(int number);
// A multiplexed terminal gives this instance the input (on) or takes it away.
void SetInputFocus(bool on);

// Prints program text on the text console (standard output), converted to UTF-8.
void ConsolePrint(std::string_view text);

// The clipboard: one stored copy of the text. With an X window the setter also claims the X
// selection, and the getter first takes another client's text when it offers one.
void SetClipboardText(std::string_view text);
String ClipboardText();

#include "ui/display/system_display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/codepage/code_pages.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/log/log.h"
#include "foundation/platform/platform_result.h"
#include "foundation/platform/system_calls.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "ui/display/keysym_translation.h"
#include "ui/display/orientation.h"
#include "ui/input/input_link.h"
#include "ui/input/key_ring.h"
#include "ui/input/keyboard.h"
#include "ui/input/pointer.h"
#include "ui/input/pointer_devices.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"

#include <linux/kd.h>
#include <linux/vt.h>

namespace {

SystemDisplay* current = nullptr;
String clipboard;

bool X11EventsProcess(void*) { return current != nullptr && current->X11().PumpEvents(); }

constexpr int kSizeHackCells = 80;

}  // namespace

SystemDisplaySettings SystemDisplaySettings::FromProgramSettings(bool safe) {
    SystemDisplaySettings s;
    const IniFile& ini = ProgramSettings;
    s.shared_memory = ini.GetInt("SharedMemoryDisplay") != 0;
    s.safe = safe;
    s.console = ini.GetInt("CONSOLE");
    s.consoles = ini.GetText("CONSOLES");
    s.force_width = ini.GetInt("ForceScrWidth");
    s.force_height = ini.GetInt("ForceScrHeight");
    s.size_hack = ini.GetInt("ScreenSizeHack") != 0;
    s.low_memory = ini.GetInt("LOWMEMORY");
    if (const char* device = std::getenv("FRAMEBUFFER")) s.framebuffer = device;
    if (ini.Has("SCREEN")) s.x11.screen = ini.GetInt("SCREEN");
    s.x11.geometry = ini.GetText("GEOMETRY");
    s.x11.move_mouse = ini.Has("XWindowsMoveMouse");
    s.x11.full_screen = ini.GetInt("FullScreen") != 0;
    return s;
}

SystemDisplay::SystemDisplay(SystemDisplaySettings settings)
    : settings_(std::move(settings)),
      consoles_(ParseConsoleList(settings_.consoles.CStr(), settings_.console)) {
    current = this;
    x11_.SetClipboardSource([] { return clipboard; });
    // Ctrl+Alt+F1..F10 on the console keyboard name a console number.
    Link().switch_console = [](int number) {
        if (current != nullptr) current->ActivateConsole(number);
    };
}

SystemDisplay::~SystemDisplay() {
    Close();
    if (current != this) return;
    current = nullptr;
    Link().switch_console = nullptr;
}

std::optional<int> SystemDisplay::Open(int) {
    if (depth_) return depth_;
    if (settings_.shared_memory) {
        depth_ = 2;
    } else if (settings_.use_x11 && x11_.Open()) {
        x11_available_ = true;
        depth_ = x11_.BytesPerPixel();
    } else if (auto info = ProbeFramebuffer(settings_.framebuffer)) {
        depth_ = (info->bits + 7) / 8;
        Log(LogCategory::Debug, 3, "detected screen depth: %d", *depth_);
    } else {
        depth_ = 2;
    }
    return depth_;
}

DisplaySize SystemDisplay::Size() const {
    if (settings_.force_width > 0 && settings_.force_height > 0)
        return {settings_.force_width, settings_.force_height};
    if (size_) return *size_;
    DisplaySize size{800, 600};
    if (settings_.shared_memory) {
        size = {800, 600};
    } else if (x11_available_ && x11_.IsOpen()) {
        size = {x11_.ScreenWidth(), x11_.ScreenHeight()};
        if (auto geometry = GeometrySize(settings_.x11.geometry)) size = {geometry->first, geometry->second};
        Log(LogCategory::Debug, 3, "X-Window screen width: %d height: %d", size.width, size.height);
    } else if (auto info = ProbeFramebuffer(settings_.framebuffer)) {
        size = {info->width, info->height};
        Log(LogCategory::Debug, 3, "FrameBuffer screen depth: %d width: %d height: %d", (info->bits + 7) / 8,
            info->width, info->height);
    }
    size_ = size;
    return size;
}

bool SystemDisplay::SetMode(int width, int height, int bits_per_pixel, int screen_number) {
    Log(LogCategory::Flow, 3, "gfx mode set sx %d, sy %d, bits %d, mon %d", width, height, bits_per_pixel,
        screen_number);
    CloseOutput(false);
    program_width_ = width;
    program_height_ = height;
    // A turned screen on a display that is already taller than wide needs no turn of its own.
    const DisplaySize display = Size();
    turn_ = OutputTurn(ScreenTurned && display.height <= display.width, ScreenUpsideDown);
    bool sideways = turn_ == 90 || turn_ == 270;
    output_width_ = sideways ? height : width;
    output_height_ = sideways ? width : height;
    int bytes = (bits_per_pixel + 7) / 8;

    if (settings_.shared_memory) {
        uint32_t flags = (ScreenUpsideDown ? kSharedFlagUpsideDown : 0u) |
                         (ScreenTurned ? kSharedFlagPortrait : 0u) |
                         (static_cast<uint32_t>(bytes) << kSharedDepthShift);
        if (DisplayModeIndex >= 0) flags |= static_cast<uint32_t>(DisplayModeIndex);
        if (shared_.Open(output_width_, output_height_, flags)) kind_ = DisplayKind::SharedMemory;
    } else if (settings_.use_x11 && x11_.Open() && x11_.BytesPerPixel() == bytes &&
               OpenX11Window(output_width_, output_height_)) {
        kind_ = DisplayKind::X11;
    } else if (kind_ != DisplayKind::Framebuffer) {
        x11_.Close();
        x11_available_ = false;
        OpenFramebufferOutput();
    } else {
        turned_ = Bitmap();
        if (turn_ != 0) turned_.SetSize(output_width_, output_height_, framebuffer_.BytesPerPixel());
    }
    if (kind_ == DisplayKind::Framebuffer && bytes == 1) {
        Log(LogCategory::Flow, 2, "setting system palette");
        (void)framebuffer_.LoadPalette();
    }
    return kind_ != DisplayKind::None;
}

bool SystemDisplay::OpenX11Window(int width, int height) {
    X11InputSink sink;
    sink.key = [](uint32_t keysym, bool pressed) { VncInjectKeysym(keysym, pressed); };
    sink.pointer = [](int x, int y, bool pressed) { TransformPointer(x, y, pressed ? 1 : 0, false); };
    sink.focus_lost = [] { KeyState.fill(0); };
    sink.close_requested = [] {
        Log(LogCategory::Flow, 1, "window closed: shutting down");
        ExitRequested = true;
    };
    // Without its X server the till has no screen left: it ends the way the close button ends it,
    // and the dead connection is no longer watched.
    sink.connection_lost = [] {
        Log(LogCategory::Flow, 1, "X display lost: shutting down");
        SetProcessHandle(X11EventsProcess, nullptr, -1);
        ExitRequested = true;
    };
    if (!x11_.CreateWindow(width, height, settings_.x11, std::move(sink))) return false;
    // Woken by the connection rather than a timer, so that an idle screen sleeps; every pass of
    // the compositor also takes what Xlib has already queued.
    RegisterProcess("XWindows Events", X11EventsProcess, nullptr, kRunsWhenRestricted);
    SetProcessHandle(X11EventsProcess, nullptr, x11_.ConnectionDescriptor());
    return true;
}

void SystemDisplay::OpenFramebufferOutput() {
    FramebufferSettings fb;
    fb.safe = settings_.safe;
    fb.console = settings_.console;
    fb.consoles = consoles_;
    fb.device = settings_.framebuffer;
    fb.low_memory = settings_.low_memory;
    if (!framebuffer_.Open(fb)) {
        Log(LogCategory::Flow, 1, "no local display: running without one");
        return;
    }
    kind_ = DisplayKind::Framebuffer;
    const FramebufferInfo& info = framebuffer_.Info();
    if (turn_ != 0) turned_.SetSize(output_width_, output_height_, framebuffer_.BytesPerPixel());
    // The compositor draws straight into the mapped memory when nothing must be turned or moved.
    if (settings_.low_memory > 1 && turn_ == 0 && !settings_.size_hack && info.width == output_width_ &&
        info.height == output_height_ && info.line_length == info.width * framebuffer_.BytesPerPixel() &&
        ScreenBitmap.Depth() == framebuffer_.BytesPerPixel())
        ScreenBitmap.SetSize(info.width, info.height, framebuffer_.BytesPerPixel(), framebuffer_.Memory(),
                             false);
    // Only a console that was opened is read as the keyboard: never standard input.
    if (framebuffer_.ConsoleDescriptor() >= 0) {
        ConsoleDescriptor = framebuffer_.ConsoleDescriptor();
        ConsoleKeyboardEnabled = true;
        if (!StartConsoleKeyboard()) Log(LogCategory::Flow, 1, "console keyboard not started");
    }
}

bool SystemDisplay::ShowsBands() const { return !settings_.shared_memory && !x11_available_; }

bool SystemDisplay::IsConsoleActive() const {
    return kind_ != DisplayKind::Framebuffer || framebuffer_.IsConsoleActive();
}

void SystemDisplay::BeginPass(int, int, int) {}

void SystemDisplay::EndPass() {
    if (kind_ == DisplayKind::X11) x11_.EndPass();
    if (kind_ == DisplayKind::SharedMemory) shared_.EndPass();
}

void SystemDisplay::Flush(const Bitmap& screen, int x1, int y1, int x2, int y2) {
    if (kind_ == DisplayKind::None) return;
    if (x1 < 0 || y1 < 0 || x2 >= program_width_ || y2 >= program_height_ || x1 > x2 || y1 > y2) return;
    PixelRect r{x1, y1, x2, y2};
    switch (kind_) {
        case DisplayKind::X11: {
            // An upright screen of the window's size and depth is put from its own buffer, which
            // saves a second buffer of the whole screen and a copy of every flushed rectangle.
            if (turn_ == 0 && x11_.CanShow(screen)) {
                x11_.PutRectOf(screen, x1, y1, x2 - x1 + 1, y2 - y1 + 1);
                break;
            }
            Bitmap& image = x11_.Image();
            if (turn_ != 0)
                r = TurnInto(image, screen, r, turn_);
            else
                image.Blit(x1, y1, screen, x1, y1, x2 - x1 + 1, y2 - y1 + 1);
            x11_.PutRect(r.x1, r.y1, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1);
            break;
        }
        case DisplayKind::SharedMemory: {
            Bitmap& buffer = shared_.Current();
            if (turn_ != 0)
                r = TurnInto(buffer, screen, r, turn_);
            else
                buffer.Blit(x1, y1, screen, x1, y1, x2 - x1 + 1, y2 - y1 + 1);
            shared_.MarkPixels(r.x1, r.y1, r.x2, r.y2);
            break;
        }
        case DisplayKind::Framebuffer:
            if (settings_.low_memory > 1 || !framebuffer_.IsConsoleActive() || !framebuffer_.IsOpen()) return;
            if (turn_ != 0) {
                r = TurnInto(turned_, screen, r, turn_);
                FlushFramebuffer(turned_, r);
            } else {
                FlushFramebuffer(screen, r);
            }
            break;
        case DisplayKind::None:
            break;
    }
}

void SystemDisplay::FlushFramebuffer(const Bitmap& source, PixelRect r) {
    bool centre_vertically = settings_.low_memory != 1;
    if (!settings_.size_hack) {
        framebuffer_.Put(source, output_width_, output_height_, r, centre_vertically);
        return;
    }
    // Every cell of the 80 x 60 grid becomes k x k pixels, k = framebuffer width / 80.
    int k = framebuffer_.Info().width / kSizeHackCells;
    if (k < 1) return;
    int rows = kSizeHackCells * 3 / 4;
    if (size_hack_.Width() != k * kSizeHackCells || size_hack_.Depth() != source.Depth())
        size_hack_.SetSize(k * kSizeHackCells, k * rows, source.Depth());
    auto column = [&](int x) { return static_cast<int>(int64_t{x} * kSizeHackCells / output_width_); };
    auto row = [&](int y) { return static_cast<int>(int64_t{y} * rows / output_height_); };
    int c1 = column(r.x1), c2 = column(r.x2), r1 = row(r.y1), r2 = row(r.y2);
    // Nearest pixel with exact integer steps, so that every cell keeps its own k x k block.
    int depth = source.Depth();
    int hack_width = size_hack_.Width(), hack_height = size_hack_.Height();
    for (int y = r1 * k; y < (r2 + 1) * k && y < hack_height; ++y) {
        int sy = static_cast<int>(int64_t{y} * output_height_ / hack_height);
        if (sy < source.RowOrigin() || sy >= source.RowOrigin() + source.Height()) continue;
        const uint8_t* from = source.Row(sy);
        uint8_t* to = size_hack_.Row(y);
        for (int x = c1 * k; x < (c2 + 1) * k && x < hack_width; ++x) {
            int sx = static_cast<int>(int64_t{x} * output_width_ / hack_width);
            std::memcpy(to + static_cast<size_t>(x) * depth, from + static_cast<size_t>(sx) * depth, depth);
        }
    }
    PixelRect scaled{std::max(c1 * k - 1, 0), std::max(r1 * k - 1, 0), (c2 + 1) * k - 1, (r2 + 1) * k - 1};
    framebuffer_.Put(size_hack_, size_hack_.Width(), size_hack_.Height(), scaled, centre_vertically);
}

void SystemDisplay::CloseOutput(bool final_close) {
    switch (kind_) {
        case DisplayKind::X11:
            UnregisterProcess(X11EventsProcess, nullptr);
            x11_.Close();
            x11_available_ = false;
            size_.reset();
            depth_.reset();
            break;
        case DisplayKind::SharedMemory:
            shared_.Close();
            break;
        case DisplayKind::Framebuffer:
            // The framebuffer and the console stay taken over from one mode to the next.
            if (!final_close) break;
            if (ConsoleDescriptor >= 0 && ConsoleDescriptor == framebuffer_.ConsoleDescriptor()) {
                CloseInputDevices();
                ConsoleKeyboardEnabled = false;
                ConsoleDescriptor = -1;
            }
            if (ScreenBitmap.Pixels() == framebuffer_.Memory()) ScreenBitmap.SetSize(1, 1);
            framebuffer_.Close();
            break;
        case DisplayKind::None:
            break;
    }
    turned_ = Bitmap();
    size_hack_ = Bitmap();
    if (kind_ != DisplayKind::Framebuffer || final_close) kind_ = DisplayKind::None;
}

void SystemDisplay::Close() {
    CloseOutput(true);
    x11_.Close();
}

void SystemDisplay::SwitchToConsole(int index) {
    if (index < 0 || index >= static_cast<int>(consoles_.numbers.size())) return;
    ActivateConsole(consoles_.numbers[index]);
}

void SystemDisplay::ActivateConsole(int number) {
    int fd = framebuffer_.ConsoleDescriptor();
    if (fd < 0) return;
    if (Sys().Ioctl(fd, KDSETMODE, reinterpret_cast<void*>(KD_TEXT)) < 0) (void)PlatformFailure("KDSETMODE");
    if (Sys().Ioctl(fd, VT_ACTIVATE, reinterpret_cast<void*>(static_cast<intptr_t>(number))) < 0)
        (void)PlatformFailure("VT_ACTIVATE");
}

void SystemDisplay::SetInputFocus(bool on) {
    if (on == input_focus_) return;
    input_focus_ = on;
    if (consoles_.numbers.size() <= 1) return;
    if (on)
        ResumePointerInput();
    else
        SuspendPointerInput();
}

bool IsDisplayActive() { return current == nullptr || current->IsActive(); }
bool IsConsoleActive() { return current == nullptr || current->IsConsoleActive(); }
int ConsoleCount() { return current ? static_cast<int>(current->Consoles().numbers.size()) : 0; }
int ConsoleIndex() { return current ? current->Consoles().index : -1; }
void SwitchToConsole(int index) {
    if (current != nullptr) current->SwitchToConsole(index);
}
void ActivateConsole(int number) {
    if (current != nullptr) current->ActivateConsole(number);
}
void SetInputFocus(bool on) {
    if (current != nullptr) current->SetInputFocus(on);
}

void ConsolePrint(std::string_view text) {
    String utf8 = ToUtf8(text);
    std::printf("%s\n\n", utf8.CStr());
    std::fflush(stdout);
}

void SetClipboardText(std::string_view text) {
    clipboard = String(text.data(), static_cast<int>(text.size()));
    if (current != nullptr && current->Kind() == DisplayKind::X11) current->X11().ClaimClipboard();
}

String ClipboardText() {
    if (current != nullptr && current->Kind() == DisplayKind::X11)
        if (auto fetched = current->X11().FetchClipboard()) clipboard = *fetched;
    return clipboard;
}

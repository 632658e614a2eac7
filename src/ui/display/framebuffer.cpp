#include "ui/display/framebuffer.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <linux/kd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "foundation/log/log.h"
#include "foundation/platform/platform_result.h"
#include "foundation/platform/system_calls.h"
#include "foundation/scheduler/scheduler.h"
#include "ui/graphics/palette.h"
#include "ui/input/pointer_devices.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dirty_grid.h"

namespace {

// Prints the system error of a failed step, as the console shows it, and logs it.
void ReportSystemError(const char* what) {
    int error = errno;
    std::fprintf(stderr, "%s: %s\n", what, std::strerror(error));
    (void)PlatformFailure(what);
}

// The switch signals: the handlers note the signal and write one byte to the pipe that the
// "Console switch" process watches. Nothing else happens inside a handler.
volatile sig_atomic_t release_noted = 0;
volatile sig_atomic_t acquire_noted = 0;
int wake_pipe[2] = {-1, -1};
Framebuffer* switching = nullptr;
struct sigaction old_release {};
struct sigaction old_acquire {};

void WakeScheduler() {
    if (wake_pipe[1] < 0) return;
    char byte = 1;
    ssize_t written = write(wake_pipe[1], &byte, 1);
    (void)written;
}
void OnRelease(int) {
    release_noted = 1;
    WakeScheduler();
}
void OnAcquire(int) {
    acquire_noted = 1;
    WakeScheduler();
}

bool ConsoleSwitchProcess(void*) { return switching != nullptr && switching->HandleConsoleSignals(); }

int OpenFramebufferDevice(const String& device) {
    if (!device.IsEmpty()) return Sys().Open(device.CStr(), O_RDWR);
    int fd = Sys().Open("/dev/fb0", O_RDWR);
    if (fd < 0) fd = Sys().Open("/dev/fb/0", O_RDWR);
    return fd;
}

bool ReadInfo(int fd, FramebufferInfo& info) {
    fb_var_screeninfo variable{};
    fb_fix_screeninfo fixed{};
    if (Sys().Ioctl(fd, FBIOGET_VSCREENINFO, &variable) < 0) return false;
    if (Sys().Ioctl(fd, FBIOGET_FSCREENINFO, &fixed) < 0) return false;
    info.width = static_cast<int>(variable.xres);
    info.height = static_cast<int>(variable.yres);
    info.bits = static_cast<int>(variable.bits_per_pixel);
    info.line_length = static_cast<int>(fixed.line_length);
    info.x_offset_bytes = static_cast<int>(variable.xoffset) * ((info.bits + 7) / 8);
    std::memcpy(info.id, fixed.id, std::min(sizeof(info.id) - 1, sizeof(fixed.id)));
    return info.width > 0 && info.height > 0 && info.bits > 0 && info.bits <= 32 &&
           info.line_length >= info.width * ((info.bits + 7) / 8);
}

}  // namespace

std::optional<FramebufferInfo> ProbeFramebuffer(const String& device) {
    int fd = OpenFramebufferDevice(device);
    if (fd < 0) return std::nullopt;
    FramebufferInfo info;
    bool known = ReadInfo(fd, info);
    Sys().Close(fd);
    if (!known) return std::nullopt;
    return info;
}

bool Framebuffer::Open(const FramebufferSettings& settings) {
    if (IsOpen()) return true;
    safe_ = settings.safe;
    if (!safe_ && !OpenConsole(settings)) return false;
    if (!OpenDevice(settings)) {
        GiveBackConsole();
        return false;
    }
    if (!safe_ && !TakeOverConsole()) {
        Sys().Unmap(memory_, mapped_);
        memory_ = nullptr;
        Sys().Close(fb_fd_);
        fb_fd_ = -1;
        GiveBackConsole();
        return false;
    }
    if (console_active_) Clear();
    return true;
}

bool Framebuffer::OpenConsole(const FramebufferSettings& settings) {
    char path[32];
    std::snprintf(path, sizeof(path), "/dev/tty%d", settings.console);
    console_fd_ = Sys().Open(path, O_RDWR);
    if (console_fd_ < 0) {
        std::snprintf(path, sizeof(path), "/dev/vc/%d", settings.console);
        console_fd_ = Sys().Open(path, O_RDWR);
    }
    if (console_fd_ < 0) console_fd_ = Sys().Open("/dev/vc/0", O_RDWR);
    // Without a console nothing can switch the picture away: the framebuffer shows it at once and
    // the keyboard is not read.
    console_active_ = console_fd_ < 0;
    bool first = settings.consoles.index == 0 || settings.consoles.numbers.empty();
    if (settings.console != 0 && first && console_fd_ >= 0) {
        if (Sys().Ioctl(console_fd_, VT_ACTIVATE,
                        reinterpret_cast<void*>(static_cast<intptr_t>(settings.console))) < 0) {
            ReportSystemError("VT_ACTIVATE");
            GiveBackConsole();
            return false;
        }
        console_active_ = true;
    }
    return true;
}

bool Framebuffer::OpenDevice(const FramebufferSettings& settings) {
    fb_fd_ = OpenFramebufferDevice(settings.device);
    if (fb_fd_ < 0) {
        std::fprintf(stderr, "No framebuffer device\n");
        Log(LogCategory::Flow, 1, "No framebuffer device");
        return false;
    }
    if (!ReadInfo(fb_fd_, info_)) {
        ReportSystemError("FBIOGET_SCREENINFO");
        Sys().Close(fb_fd_);
        fb_fd_ = -1;
        return false;
    }
    Log(LogCategory::Flow, 2, "framebuffer info (%.16s): x %d, y %d, bits %d, off %d", info_.id, info_.width,
        info_.height, info_.bits, info_.x_offset_bytes);
    mapped_ = static_cast<size_t>(info_.line_length) * static_cast<size_t>(info_.height);
    void* memory = Sys().MapShared(fb_fd_, mapped_);
    if (memory == MAP_FAILED || memory == nullptr) {
        std::fprintf(stderr, "could not map framebuffer device\n");
        Log(LogCategory::Flow, 1, "could not map framebuffer device");
        Sys().Close(fb_fd_);
        fb_fd_ = -1;
        mapped_ = 0;
        return false;
    }
    memory_ = static_cast<uint8_t*>(memory);
    return true;
}

bool Framebuffer::TakeOverConsole() {
    if (console_fd_ < 0) return true;
    if (Sys().Ioctl(console_fd_, KDSETMODE, reinterpret_cast<void*>(KD_GRAPHICS)) < 0) {
        ReportSystemError("KDSETMODE");
        return false;
    }
    graphics_mode_ = true;
    if (Sys().Ioctl(console_fd_, KDSKBMODE, reinterpret_cast<void*>(K_RAW)) < 0) {
        ReportSystemError("KDSKBMODE");
        return false;
    }
    raw_keyboard_ = true;
    vt_mode mode{};
    saved_mode_known_ = Sys().Ioctl(console_fd_, VT_GETMODE, &mode) >= 0;
    if (!saved_mode_known_) ReportSystemError("VT_GETMODE");
    saved_vt_mode_ = mode;
    InstallSwitchSignals();
    mode.mode = VT_PROCESS;
    mode.relsig = SIGUSR1;
    mode.acqsig = SIGUSR2;
    if (Sys().Ioctl(console_fd_, VT_SETMODE, &mode) < 0) {
        ReportSystemError("VT_SETMODE");
        RemoveSwitchSignals();
        return false;
    }
    process_switching_ = true;
    return true;
}

void Framebuffer::InstallSwitchSignals() {
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    switching = this;
    release_noted = 0;
    acquire_noted = 0;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = OnRelease;
    sigaction(SIGUSR1, &action, &old_release);
    action.sa_handler = OnAcquire;
    sigaction(SIGUSR2, &action, &old_acquire);
    RegisterProcess("Console switch", ConsoleSwitchProcess, nullptr, kRunsWhenRestricted);
    SetProcessHandle(ConsoleSwitchProcess, nullptr, wake_pipe[0]);
}

void Framebuffer::RemoveSwitchSignals() {
    if (switching != this) return;
    sigaction(SIGUSR1, &old_release, nullptr);
    sigaction(SIGUSR2, &old_acquire, nullptr);
    UnregisterProcess(ConsoleSwitchProcess, nullptr);
    for (int& fd : wake_pipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    switching = nullptr;
}

bool Framebuffer::HandleConsoleSignals() {
    char bytes[16];
    while (wake_pipe[0] >= 0 && read(wake_pipe[0], bytes, sizeof(bytes)) > 0) {
    }
    bool any = false;
    if (release_noted) {
        release_noted = 0;
        ReleaseConsole();
        any = true;
    }
    if (acquire_noted) {
        acquire_noted = 0;
        AcquireConsole();
        any = true;
    }
    return any;
}

void Framebuffer::ReleaseConsole() {
    console_active_ = false;
    if (console_fd_ >= 0 && Sys().Ioctl(console_fd_, VT_RELDISP, reinterpret_cast<void*>(1)) < 0)
        (void)PlatformFailure("VT_RELDISP");
    SuspendPointerInput();
}

void Framebuffer::AcquireConsole() {
    if (console_fd_ >= 0 && Sys().Ioctl(console_fd_, KDSETMODE, reinterpret_cast<void*>(KD_GRAPHICS)) < 0)
        (void)PlatformFailure("KDSETMODE");
    if (console_fd_ >= 0) Sys().Ioctl(console_fd_, VT_RELDISP, reinterpret_cast<void*>(VT_ACKACQ));
    console_active_ = true;
    if (offset_) Clear();
    InvalidateScreenCells(0, 0, ScreenColumns, ScreenRows);
    ResumePointerInput();
}

void Framebuffer::GiveBackConsole() {
    if (console_fd_ < 0) return;
    if (process_switching_) {
        vt_mode mode = saved_vt_mode_;
        if (!saved_mode_known_) {
            mode = vt_mode{};
            mode.mode = VT_AUTO;
        }
        if (Sys().Ioctl(console_fd_, VT_SETMODE, &mode) < 0) (void)PlatformFailure("VT_SETMODE");
        process_switching_ = false;
    }
    RemoveSwitchSignals();
    if (raw_keyboard_ && Sys().Ioctl(console_fd_, KDSKBMODE, reinterpret_cast<void*>(K_XLATE)) < 0)
        (void)PlatformFailure("KDSKBMODE");
    raw_keyboard_ = false;
    if (graphics_mode_ && Sys().Ioctl(console_fd_, KDSETMODE, reinterpret_cast<void*>(KD_TEXT)) < 0)
        (void)PlatformFailure("KDSETMODE");
    graphics_mode_ = false;
    Sys().Close(console_fd_);
    console_fd_ = -1;
}

void Framebuffer::Close() {
    if (memory_ != nullptr) {
        Clear();
        Sys().Unmap(memory_, mapped_);
        memory_ = nullptr;
        mapped_ = 0;
    }
    if (fb_fd_ >= 0) Sys().Close(fb_fd_);
    fb_fd_ = -1;
    GiveBackConsole();
    console_active_ = true;
}

void Framebuffer::Clear() {
    if (memory_ != nullptr) std::memset(memory_, 0, mapped_);
}

void Framebuffer::Put(const Bitmap& source, int width, int height, PixelRect r, bool centre_vertically) {
    if (memory_ == nullptr || source.Depth() != BytesPerPixel()) return;
    int x_offset = (info_.width - width) / 2;
    int y_offset = centre_vertically ? (info_.height - height) / 2 : 0;
    int x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
    offset_ = x_offset != 0 || y_offset != 0;
    // A source larger than the framebuffer shows its centre part.
    x1 = std::max({x1, -x_offset, 0});
    y1 = std::max({y1, -y_offset, source.RowOrigin()});
    x2 = std::min({x2, info_.width - 1 - x_offset, source.Width() - 1});
    y2 = std::min({y2, info_.height - 1 - y_offset, source.RowOrigin() + source.Height() - 1});
    if (x1 > x2 || y1 > y2) return;
    int depth = source.Depth();
    size_t bytes = static_cast<size_t>(x2 - x1 + 1) * depth;
    for (int y = y1; y <= y2; ++y) {
        uint8_t* target = memory_ + static_cast<size_t>(y_offset + y) * info_.line_length +
                          static_cast<size_t>(x_offset + x1) * depth;
        std::memcpy(target, source.Row(y) + static_cast<size_t>(x1) * depth, bytes);
    }
}

bool Framebuffer::LoadPalette() {
    if (fb_fd_ < 0) return false;
    uint16_t red[256], green[256], blue[256];
    for (int i = 0; i < 256; ++i) {
        Rgb colour = PaletteRgb(i);
        red[i] = static_cast<uint16_t>(colour.red << 8);
        green[i] = static_cast<uint16_t>(colour.green << 8);
        blue[i] = static_cast<uint16_t>(colour.blue << 8);
    }
    fb_cmap map{};
    map.start = 0;
    map.len = 256;
    map.red = red;
    map.green = green;
    map.blue = blue;
    map.transp = nullptr;
    Log(LogCategory::Flow, 2, "setting display palette");
    if (Sys().Ioctl(fb_fd_, FBIOPUTCMAP, &map) < 0) {
        (void)PlatformFailure("FBIOPUTCMAP");
        return false;
    }
    return true;
}

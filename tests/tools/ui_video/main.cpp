// The video view on a real screen, for the end-to-end tests.
//   ui_video encode MODEL STREAM   reads raw frames from standard input (width and height as
//                                  uint16, then RGB rows and a uint16 display time per frame),
//                                  writes the clip's model file and the stream coded with it.
//   ui_video play CONFIG_DIR FILE DURATION [SECONDS]
//                                  shows a window holding a video view in an X window (DISPLAY
//                                  must name one) and plays FILE with that duration or count.
//                                  Prints "playing X1 Y1 X2 Y2" (the view's pixel rectangle, in
//                                  which the frame is centred) once the first frame is shown,
//                                  "stopped" when the view has stopped and its last picture is on
//                                  the screen, and "end" when "quit" arrives on standard input or
//                                  the seconds (default 30) have passed.
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/codecs/ovideo_codec.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/clocks.h"
#include "ui/components/video_view.h"
#include "ui/display/system_display.h"
#include "ui/fonts/fonts.h"
#include "ui/graphics/glyphs.h"
#include "ui/graphics/palette.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/compositor.h"
#include "ui/window/dirty_grid.h"
#include "ui/window/window.h"

namespace {

int Encode(const char* model_path, const char* stream_path) {
    std::vector<uint8_t> raw;
    uint8_t chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;)
        raw.insert(raw.end(), chunk, chunk + got);
    auto pass = [&](const char* out_path, const char* model, bool coding) {
        std::FILE* in = fmemopen(raw.data(), raw.size(), "rb");
        std::FILE* out = std::fopen(out_path, "wb");
        if (in == nullptr || out == nullptr) return false;
        OVideoEncode(in, out, nullptr, String(model), true, coding);
        std::fclose(in);
        return std::fclose(out) == 0;
    };
    return pass(model_path, "", false) && pass(stream_path, model_path, true) ? 0 : 1;
}

bool QuitAsked() {
    pollfd ready{0, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) return false;
    char line[128];
    return std::fgets(line, sizeof line, stdin) == nullptr || std::strncmp(line, "quit", 4) == 0;
}

// Runs the scheduler and paints what changed, until done() says so or the time is up.
template <typename Done>
bool RunUntil(int64_t end, Done done) {
    while (MonotonicMillis() < end) {
        RunScheduler(10, true, Restriction::Unrestricted, "video tool");
        (void)RefreshScreenIfDue();
        if (done()) return true;
    }
    return false;
}

int Play(const std::string& config, const char* file, int duration, int seconds) {
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "DISPLAY names no X display\n");
        return 2;
    }
    if (!InitCodePages((config + "/orvtsc00.uni").c_str())) return 3;
    ApplyEnvironmentOverrides();
    SystemDisplaySettings settings = SystemDisplaySettings::FromProgramSettings(true);
    settings.x11.version = "test";
    // Only an X window: never the machine's framebuffer or console.
    settings.framebuffer = "/nonexistent";
    auto display = std::make_unique<SystemDisplay>(settings);
    int depth = display->Open(0).value_or(0);
    DisplaySize size = display->Size();
    SetScreenDepth(depth);
    SetScreenGeometry(DisplayMode{size.width, size.height, 5, 5, 7, 7}, false);
    if (depth == 0 || !display->SetMode(ScreenWidth, ScreenHeight, depth * 8, 0) ||
        display->Kind() != DisplayKind::X11) {
        std::printf("no display\n");
        return 2;
    }
    SetDisplayBackend(std::move(display));
    ScreenBitmap.SetSize(ScreenWidth, ScreenHeight, depth);
    ScreenBitmap.ResetClip();
    ResetDirtyGrid();
    CompositorRunning = true;
    InitFonts(config.c_str());
    (void)LoadGlyphSets((config + "/orvtsc00.200").c_str());

    Window window(4, 4, 52, 40, "Video");
    window.show(false);
    VideoView view(&window, 1, 1, 48, 34);
    int64_t end = MonotonicMillis() + int64_t{seconds} * 1000;
    view.Play(file, duration);
    (void)RefreshScreen();
    if (view.IsPlaying()) {
        std::printf("playing %d %d %d %d\n", view.x1, view.y1, view.x2, view.y2);
        std::fflush(stdout);
    }
    RunUntil(end, [&] { return !view.IsPlaying(); });
    (void)RefreshScreen();
    std::printf("stopped\n");
    std::fflush(stdout);
    RunUntil(end, [] { return QuitAsked(); });
    view.Stop();
    window.hide();
    // The display unregisters its processes: it goes while the scheduler is still there.
    CompositorRunning = false;
    SetDisplayBackend(nullptr);
    std::printf("end\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "encode") == 0) return Encode(argv[2], argv[3]);
    if (argc >= 5 && std::strcmp(argv[1], "play") == 0)
        return Play(argv[2], argv[3], std::atoi(argv[4]), argc >= 6 ? std::atoi(argv[5]) : 30);
    std::fprintf(
        stderr, "usage: ui_video encode MODEL STREAM < raw | ui_video play CONFIG FILE DURATION [SECONDS]\n");
    return 2;
}

// Shows a test picture on the machine's display (an X window under X11) and reports the input it
// gets, one line each, so that an end-to-end test can check what reached the screen and back:
//   "shown WIDTHxHEIGHT KIND", "scancode N", "pointer X Y BUTTONS", "clipboard TEXT", "close".
// Lines on standard input: "clip TEXT" stores clipboard text, "paste" prints the clipboard,
// "quit" ends. Ends by itself after the seconds given (default 30); a second argument "turned"
// draws a portrait screen, which the display turns onto the landscape output.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/clocks.h"
#include "ui/display/system_display.h"
#include "ui/graphics/palette.h"
#include "ui/input/pointer.h"
#include "ui/input/scancode_ring.h"
#include "ui/screen/screen_geometry.h"

namespace {

// Colour bars across the top half, a white frame and a red square at (100, 100).
void DrawTestPicture(Bitmap& screen) {
    const int bars[] = {kBlack, 180, 30, 5, 215, kWhite};
    int width = screen.Width() / 6;
    for (int i = 0; i < 6; ++i)
        screen.FillRect(i * width, 0, (i + 1) * width - 1, screen.Height() / 2 - 1, bars[i]);
    screen.FillRect(0, screen.Height() / 2, screen.Width() - 1, screen.Height() - 1, 86);
    screen.Rect(0, 0, screen.Width() - 1, screen.Height() - 1, kWhite);
    screen.FillRect(100, 100, 149, 149, 180);
}

bool HandleCommand(const char* line) {
    if (std::strncmp(line, "clip ", 5) == 0) {
        std::string_view text(line + 5);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        SetClipboardText(text);
        std::printf("stored\n");
    } else if (std::strncmp(line, "paste", 5) == 0) {
        std::printf("clipboard %s\n", ClipboardText().CStr());
    } else if (std::strncmp(line, "quit", 4) == 0) {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    ScreenTurned = argc > 2 && std::strcmp(argv[2], "turned") == 0;
    ApplyEnvironmentOverrides();
    SystemDisplaySettings settings = SystemDisplaySettings::FromProgramSettings(true);
    settings.x11.version = "test";
    auto display = std::make_unique<SystemDisplay>(settings);
    int depth = display->Open(0).value_or(2);
    DisplaySize size = display->Size();
    SetScreenDepth(depth);
    SetScreenGeometry(DisplayMode{size.width, size.height, 5, 5, 7, 7}, ScreenTurned);
    SetPointerScreen({ScreenWidth, ScreenHeight, size.width, size.height, ScreenTurned, false});
    size = {ScreenWidth, ScreenHeight};
    if (!display->SetMode(size.width, size.height, depth * 8, 0)) {
        std::printf("no display\n");
        return 2;
    }
    Bitmap screen(size.width, size.height, depth);
    DrawTestPicture(screen);
    display->Flush(screen, 0, 0, size.width - 1, size.height - 1);
    display->EndPass();
    std::printf("shown %dx%d %d\n", size.width, size.height, static_cast<int>(display->Kind()));
    std::fflush(stdout);

    int64_t end = MonotonicMillis() + int64_t{seconds} * 1000;
    int64_t codes_seen = 0;
    char line[512];
    while (MonotonicMillis() < end) {
        RunScheduler(20, true, Restriction::Unrestricted, "display tool");
        for (; codes_seen < Scancodes().WriteCount(); ++codes_seen)
            std::printf("scancode %d\n", Scancodes().At(codes_seen));
        Scancodes().SetReadPosition(codes_seen);
        while (!Pointer().queue.empty()) {
            PointerSample sample = Pointer().queue.front();
            Pointer().queue.pop_front();
            std::printf("pointer %d %d %d\n", sample.x, sample.y, sample.buttons);
        }
        if (ExitRequested) {
            std::printf("close\n");
            break;
        }
        pollfd ready{0, POLLIN, 0};
        if (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
            if (fgets(line, sizeof(line), stdin) == nullptr || !HandleCommand(line)) break;
        }
        std::fflush(stdout);
    }
    std::fflush(stdout);
    display->Close();
    return 0;
}

#include "ui/input/screenshot.h"

#include <algorithm>

#include "foundation/files/directory.h"
#include "foundation/files/path.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/input/input_link.h"
#include "ui/input/pointer.h"
#include "ui/screen/screen.h"
#include "ui/window/compositor.h"
#include "ui/window/window.h"

namespace {
bool taken_once = false;
int64_t last_ticks = 0;
}  // namespace

String NextScreenshotName() {
    const std::vector<String> taken = ListDirectory("bmp\\save*.bmp", kListFiles);
    for (int n = 1;; ++n) {
        const String name = String::Format("bmp\\save%04d.bmp", n);
        const bool used = std::any_of(taken.begin(), taken.end(), [&](const String& path) {
            return path.EndsWith(String::Format("save%04d.bmp", n).View());
        });
        if (!used) return name;
    }
}

std::optional<String> Screenshot(bool whole_screen) {
    const int64_t now = GetTicks();
    if (taken_once && now - last_ticks < kScreenshotIntervalTicks) return std::nullopt;
    taken_once = true;
    last_ticks = now;

    PixelRect area{0, 0, ScreenBitmap.Width() - 1, ScreenBitmap.Height() - 1};
    const Window* top = TopWindow();
    if (!whole_screen && top) area = top->frame;
    HidePointerCursor();
    (void)RefreshScreenIfDue();
    const String name = NextScreenshotName();
    ScreenBitmap.ClipPush(area.x1, area.y1, area.x2, area.y2);
    const bool saved = ScreenBitmap.SaveBmp(name.CStr(), true);
    ScreenBitmap.ClipPop();
    if (!saved) {
        QueueError(ErrorType::File, name.CStr());
        return std::nullopt;
    }
    QueueWarning(String::Format(Translate("Image File: %s"), name.CStr()).CStr());
    return name;
}

void ResetScreenshotTime() {
    taken_once = false;
    last_ticks = 0;
}

void ConnectScreenshots() {
    Link().screenshot = [](bool whole_screen) { (void)Screenshot(whole_screen); };
}

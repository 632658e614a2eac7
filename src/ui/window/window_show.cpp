// Window::show and Window::hide: the window list, the screen ownership and the slide animation.
#include <random>

#include "data/params/parameters.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dirty_grid.h"
#include "ui/window/window.h"

namespace {

constexpr int64_t kSlideMs = 250;

struct CellPoint {
    int x, y;
};

// A start or end position off the screen, from above or below, or from a side.
CellPoint RandomOffscreen(int w, int h) {
    std::minstd_rand random(static_cast<unsigned>(MonotonicMillis()));
    if (random() & 1) {
        int x = static_cast<int>(random() % static_cast<unsigned>(w + ScreenColumns + 2)) - w + 2;
        int y = (random() & 1) ? ScreenRows : -4 - h;
        return {x, y};
    }
    int y = static_cast<int>(random() % static_cast<unsigned>(h + ScreenRows + 4)) - h + 4;
    int x = (random() & 1) ? ScreenColumns : -2 - w;
    return {x, y};
}

void Slide(Window& window, CellPoint from, CellPoint to, const char* label) {
    int64_t start = MonotonicMillis();
    for (;;) {
        int64_t e = MonotonicMillis() - start;
        if (e >= kSlideMs) break;
        window.MoveTo(static_cast<int>(((kSlideMs - e) * from.x + e * to.x) / kSlideMs),
                      static_cast<int>(((kSlideMs - e) * from.y + e * to.y) / kSlideMs), true);
        RunScheduler(0, false, Restriction::Restricted, label);
    }
}

}  // namespace

void Window::show(bool deactivate_others) {
    if (shown) return;
    Log(LogCategory::Gui, 2, "window show \"%s\"", title);
    bool animate = GetTerminalParamInt("WNDANM", 0) != 0;
    CellPoint target{left, top};
    if (animate) {
        CellPoint start = RandomOffscreen(width, height);
        MoveTo(start.x, start.y, false);
    }
    shown = true;
    if (deactivate_others)
        if (Window* below = TopWindow()) below->SetActive(false);
    WindowList.Append(this);
    UpdateScreenOwnership();
    SetActive(true);
    Invalidate();
    if (animate) {
        Slide(*this, {left, top}, target, "Window::show");
        MoveTo(target.x, target.y, false);
    }
}

void Window::hide() {
    if (!shown) return;
    Log(LogCategory::Gui, 2, "window close \"%s\"", title);
    bool animate = GetTerminalParamInt("WNDANM", 0) != 0;
    CellPoint remembered{left, top};
    if (animate) {
        CellPoint end = RandomOffscreen(width, height);
        Slide(*this, remembered, end, "Window::hide");
        MoveTo(end.x, end.y, true);
    }
    Invalidate();
    WindowList.Remove(this);
    shown = false;
    active = false;
    UpdateScreenOwnership();
    if (Window* top_window = TopWindow()) top_window->SetActive(true);
    if (animate) MoveTo(remembered.x, remembered.y, false);
}

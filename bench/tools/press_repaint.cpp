// Times a press on the screen until the program has repainted it, as a user sees it:
//   press_repaint X Y RUNS [KEY]
// on the display named by DISPLAY, with the program's window already shown. Each run moves the
// pointer to X,Y and presses and releases button 1 through the X server's test extension, then
// watches the damage that the program's drawing causes on every top-level window (the pointer
// is moved there once, before the first run). The press is
// repainted once the drawing has been quiet for 60 ms; the time is that of its last damage. KEY
// (a key name such as "Escape") is then pressed to undo what the press opened, and its repaint is
// timed the same way. What the program repaints on its own while idle (found in the 6 s before
// the first run, one "idle" line each) is left out. One line for each run: "press MS first MS key
// MS", milliseconds.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MillisSince(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

struct Area {
    int x, y, width, height;
    bool Holds(const XRectangle& r) const {
        return r.x >= x && r.y >= y && r.x + r.width <= x + width && r.y + r.height <= y + height;
    }
};

// What the program repaints on its own while nobody touches it (a clock, status lights): learned
// before the first run and left out of every timing.
std::vector<Area> idle_areas;

bool IsIdleRepaint(const XRectangle& r) {
    for (const Area& area : idle_areas)
        if (area.Holds(r)) return true;
    return false;
}

struct Repaint {
    bool seen = false;
    Clock::time_point first;
    Clock::time_point last;
};

// Watches damage on the display until it has been quiet for `quiet` after the first one, or until
// `limit` passes without any.
Repaint WaitForRepaint(Display* display, int damage_event, std::chrono::milliseconds quiet,
                       std::chrono::milliseconds limit) {
    Repaint repaint;
    const Clock::time_point start = Clock::now();
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != damage_event + XDamageNotify) continue;
            auto* notify = reinterpret_cast<XDamageNotifyEvent*>(&event);
            if (IsIdleRepaint(notify->area)) continue;
            const Clock::time_point now = Clock::now();
            if (!repaint.seen) repaint.first = now;
            repaint.seen = true;
            repaint.last = now;
        }
        const Clock::time_point now = Clock::now();
        const Clock::time_point deadline = repaint.seen ? repaint.last + quiet : start + limit;
        if (now >= deadline) return repaint;
        pollfd watched{ConnectionNumber(display), POLLIN, 0};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        poll(&watched, 1, static_cast<int>(wait) + 1);
    }
}

void LearnIdleAreas(Display* display, int damage_event, std::chrono::milliseconds length) {
    const Clock::time_point end = Clock::now() + length;
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
        pollfd watched{ConnectionNumber(display), POLLIN, 0};
        poll(&watched, 1,
             static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) + 1);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != damage_event + XDamageNotify) continue;
            const XRectangle& r = reinterpret_cast<XDamageNotifyEvent*>(&event)->area;
            if (!IsIdleRepaint(r)) idle_areas.push_back({r.x, r.y, r.width, r.height});
        }
    }
    for (const Area& area : idle_areas)
        std::printf("idle %d,%d %dx%d\n", area.x, area.y, area.width, area.height);
}

void Press(Display* display) {
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

void Key(Display* display, KeyCode code) {
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: press_repaint X Y RUNS [KEY]\n");
        return 2;
    }
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    const int runs = std::atoi(argv[3]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "press_repaint: no display\n");
        return 1;
    }
    int damage_event = 0, damage_error = 0, xtest_event = 0, xtest_error = 0, major = 0, minor = 0;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error) ||
        !XTestQueryExtension(display, &xtest_event, &xtest_error, &major, &minor)) {
        std::fprintf(stderr, "press_repaint: the display lacks the damage or test extension\n");
        return 1;
    }
    KeyCode key = 0;
    if (argc > 4) {
        KeySym symbol = XStringToKeysym(argv[4]);
        key = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (key == 0) {
            std::fprintf(stderr, "press_repaint: unknown key %s\n", argv[4]);
            return 2;
        }
    }
    Window root_return, parent;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count);
    std::vector<Damage> damages;
    for (unsigned i = 0; i < count; ++i)
        damages.push_back(XDamageCreate(display, children[i], XDamageReportRawRectangles));
    if (children != nullptr) XFree(children);
    XSync(display, False);

    const auto quiet = std::chrono::milliseconds(60);
    const auto limit = std::chrono::milliseconds(3000);
    // The pointer goes to its place first, so that no run times the drawing of a moved cursor.
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
    WaitForRepaint(display, damage_event, quiet, std::chrono::milliseconds(300));
    LearnIdleAreas(display, damage_event, std::chrono::milliseconds(6000));
    int failures = 0;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point pressed = Clock::now();
        Press(display);
        const Repaint shown = WaitForRepaint(display, damage_event, quiet, limit);
        if (!shown.seen) {
            std::printf("press none\n");
            ++failures;
            continue;
        }
        double key_ms = 0;
        if (key != 0) {
            const Clock::time_point typed = Clock::now();
            Key(display, key);
            const Repaint undone = WaitForRepaint(display, damage_event, quiet, limit);
            key_ms = undone.seen ? MillisSince(typed, undone.last) : -1;
        }
        std::printf("press %.2f first %.2f key %.2f\n", MillisSince(pressed, shown.last),
                    MillisSince(pressed, shown.first), key_ms);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (Damage damage : damages) XDamageDestroy(display, damage);
    XCloseDisplay(display);
    return failures == 0 ? 0 : 1;
}

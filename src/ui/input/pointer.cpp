#include "ui/input/pointer.h"

#include <algorithm>
#include <array>

#include "ui/input/input_link.h"
#include "ui/screen/display_backend.h"
#include "ui/screen/screen_geometry.h"

PointerState& Pointer() {
    static PointerState state;
    return state;
}

void ApplyPointerSettings(const PointerSettings& settings) {
    PointerState& p = Pointer();
    p.settings = settings;
    p.touch_mode = settings.touch_kind == 2 || settings.touch_kind == 3;
    if (!p.touch_mode && Link().set_hardware_cursor_visible) Link().set_hardware_cursor_visible(true);
}

void SetPointerScreen(const PointerScreen& screen) { Pointer().screen = screen; }

void UpdatePointerScreen() {
    PointerScreen screen{ScreenWidth,  ScreenHeight, ScreenWidth,
                         ScreenHeight, ScreenTurned, ScreenUpsideDown};
    // The display the back-end drives is not turned.
    if (ScreenTurned) std::swap(screen.display_width, screen.display_height);
    if (const DisplayBackend* display = ActiveDisplay()) {
        const DisplaySize size = display->Size();
        if (size.width > 0 && size.height > 0) {
            screen.display_width = size.width;
            screen.display_height = size.height;
            // A display already taller than wide shows a turned screen unturned.
            if (ScreenTurned && size.height > size.width) screen.tilt90 = false;
        }
    }
    SetPointerScreen(screen);
}
bool PointerEnabled() { return Pointer().settings.enabled; }
bool TouchMode() { return Pointer().touch_mode; }
void SetTouchMode(bool on) { Pointer().touch_mode = on; }

PointerSample Calibrate(PointerSample s, const PointerSettings& c) {
    // A terminal record that was never calibrated holds scales of 0: that would put every touch at
    // the offsets, so such a sample keeps its raw position.
    if (c.scale_x == 0 || c.scale_y == 0) return s;
    const int64_t x = s.x, y = s.y;
    switch (c.calibration_mode) {
        case 0:
            return {static_cast<int>(x * c.scale_x / 16384 + c.offset_x),
                    static_cast<int>(y * c.scale_y / 16384 + c.offset_y), s.buttons};
        case 1:
            return {static_cast<int>(x * c.scale_x / 500 + c.offset_x),
                    static_cast<int>(y * c.scale_y / 500 + c.offset_y), s.buttons};
        case 2:
            return {static_cast<int>(y * c.scale_x / 500 + c.offset_x),
                    static_cast<int>(x * c.scale_y / 500 + c.offset_y), s.buttons};
        default:
            return s;
    }
}

void TransformPointer(int x, int y, int buttons, bool calibrate) {
    const PointerScreen& screen = Pointer().screen;
    if (screen.tilt90) {
        const int turned_x = y;
        y = screen.height - 1 - x;
        x = turned_x;
    } else if (screen.upside_down) {
        x = screen.width - 1 - x;
        y = screen.height - 1 - y;
    }
    SetPointerState(x, y, buttons, calibrate);
}

void SetPointerState(int x, int y, int buttons, bool calibrate) {
    PointerState& p = Pointer();
    PointerSample sample{x, y, buttons};
    if (calibrate && !(Link().calibrating && Link().calibrating())) sample = Calibrate(sample, p.settings);
    if (sample.buttons != p.present.buttons) p.queue.push_back(sample);
    p.present = sample;
}

void InjectPointer(int x, int y, bool pressed) {
    const PointerScreen& screen = Pointer().screen;
    x = std::clamp(x, 0, std::max(screen.width - 1, 0));
    y = std::clamp(y, 0, std::max(screen.height - 1, 0));
    SetPointerState(x, y, pressed ? 1 : 0, false);
}

void QueuePointerButtons(int buttons) {
    PointerState& p = Pointer();
    if (buttons == p.present.buttons) return;
    p.present.buttons = buttons;
    p.queue.push_back(p.present);
}

void ClearPointerQueue() {
    Pointer().queue.clear();
    Pointer().present.buttons = 0;
    Pointer().taken_buttons = 0;
}

PointerSample GetPointerState() {
    PointerState& p = Pointer();
    PointerSample s = p.present;
    if (!p.queue.empty()) {
        s = p.queue.front();
        p.queue.pop_front();
    }
    p.taken_buttons = s.buttons;
    return s;
}

void HidePointerCursor() {
    PointerState& p = Pointer();
    if (!p.cursor_shown) return;
    p.cursor_shown = false;
    if (Link().invalidate_pixels)
        Link().invalidate_pixels(p.cursor.x, p.cursor.y, p.cursor.x + kPointerCursorSize - 1,
                                 p.cursor.y + kPointerCursorSize - 1);
}

void InvalidatePointerCursor() {
    const PointerState& p = Pointer();
    if (Link().invalidate_pixels)
        Link().invalidate_pixels(p.cursor.x, p.cursor.y, p.cursor.x + kPointerCursorSize - 1,
                                 p.cursor.y + kPointerCursorSize - 1);
}

int MedianOfSeven(const int values[7]) {
    std::array<int, 7> v;
    std::copy(values, values + 7, v.begin());
    std::sort(v.begin(), v.end());
    return (v[2] + v[3] + v[4]) / 3;
}

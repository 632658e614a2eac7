#pragma once
// The pointer: present position and button, and the queue of button changes that WaitUserEvent
// turns into press and release events. Devices report raw points through TransformPointer, which
// applies the screen's rotation; SetPointerState applies the terminal's calibration.
#include <cstdint>
#include <deque>

struct PointerSample {
    int x = 0;
    int y = 0;
    int buttons = 0;
    bool operator==(const PointerSample&) const = default;
};

// This terminal's pointer values from the terminal table.
struct PointerSettings {
    bool enabled = false;
    int touch_kind = 0;        // 2 and 3: touch mode, no pointer cursor
    int calibration_mode = 0;  // 0 in 16384ths, 1 in 500ths, 2 as 1 with the axes exchanged
    int scale_x = 16384;
    int offset_x = 0;
    int scale_y = 16384;
    int offset_y = 0;
};

// The screen as the pointer sees it: logical size and orientation, and the size of the display
// the back-end drives (which may be larger than the screen).
struct PointerScreen {
    int width = 640;
    int height = 480;
    int display_width = 640;
    int display_height = 480;
    bool tilt90 = false;       // turned 90 degrees ("TILT90")
    bool upside_down = false;  // "UPDNMD"
};

struct PointerState {
    PointerSample present{320, 240, 0};
    std::deque<PointerSample> queue;
    // The buttons of the sample that GetPointerState handed out last, whoever took it: a queued
    // sample is a press or a release against this.
    int taken_buttons = 0;
    PointerSettings settings;
    PointerScreen screen;
    bool touch_mode = false;
    bool cursor_shown = false;
    PointerSample cursor{320, 240, 0};
};

PointerState& Pointer();

void ApplyPointerSettings(const PointerSettings& settings);
void SetPointerScreen(const PointerScreen& screen);
// Takes the screen from the cell grid and the active display back-end; the screen start-up calls it
// whenever it sets a display mode.
void UpdatePointerScreen();
// Whether the mouse part of the event wait is active.
bool PointerEnabled();
bool TouchMode();
void SetTouchMode(bool on);

// The terminal's calibration applied to a point; a scale of 0 means not calibrated (the point is
// left alone), as does an unknown mode.
PointerSample Calibrate(PointerSample sample, const PointerSettings& settings);
// Rotates a raw point for a turned or upside-down screen, then SetPointerState.
void TransformPointer(int x, int y, int buttons, bool calibrate);
// Calibrates when asked (not while the calibration screen runs), queues the sample when the
// buttons change, and stores it as the present state.
void SetPointerState(int x, int y, int buttons, bool calibrate);
// A pointer event from a remote viewer in screen coordinates: clamped to the screen, not calibrated,
// queued when the button changes.
void InjectPointer(int x, int y, bool pressed);
// Queues the present position with buttons when they changed.
void QueuePointerButtons(int buttons);
// Empties the queue and releases the buttons.
void ClearPointerQueue();
// The oldest queued sample, else the present state; its buttons become the taken ones.
PointerSample GetPointerState();

// The pointer cursor (glyph set 107, 32 x 32 at most) for the compositor.
void HidePointerCursor();
void InvalidatePointerCursor();
inline constexpr int kPointerCursorSize = 32;

// The mean of the middle three of seven values.
int MedianOfSeven(const int values[7]);

#pragma once
// What the input layer asks of the screen, the display back-ends and the devices. The window layer,
// the back-ends and the device framework connect these when they start; an unset link does nothing
// (and a query answers as if there were no screen).
#include <functional>

#include "foundation/text/string.h"

struct InputLink {
    // Marks screen cells for redrawing (column, row, columns, rows), and a pixel rectangle.
    std::function<void(int column, int row, int columns, int rows)> invalidate_cells;
    std::function<void(int x1, int y1, int x2, int y2)> invalidate_pixels;
    // Lets the compositor repaint when a repaint is due.
    std::function<void()> refresh_if_due;
    // Repaints the whole screen (a changed layout changes the on-screen key captions).
    std::function<void()> repaint_all;
    std::function<void()> start_screen_saver;
    // Saves a screenshot (whole screen, else the top window); the speaker module provides it.
    std::function<void(bool whole_screen)> screenshot;
    // Switches to virtual console n.
    std::function<void(int n)> switch_console;
    // The display accepts pointer input / the program's console is shown.
    std::function<bool()> pointer_input_allowed;
    std::function<bool()> display_active;
    // Asks the display back-end to show its own pointer cursor.
    std::function<void(bool visible)> set_hardware_cursor_visible;
    // Rings the remote viewers.
    std::function<void()> ring_remote_bell;
    // Sends a bar-code read to the bar-code reader device of this terminal; false when there is none.
    std::function<bool(const String& text)> send_to_bar_code_reader;
    // Set while the program is still starting or a plug-in call is in progress: idle calls wait.
    std::function<bool()> idle_calls_suspended;
    // Set while the touch calibration screen runs: samples are not calibrated.
    std::function<bool()> calibrating;
};

InputLink& Link();
void SetInputLink(InputLink link);

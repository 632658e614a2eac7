/*
 * Keeps the pressed and enabled bits of the toolbar buttons and turns a press into a pending
 * command. State changes go through SetToolbarButtonState, which marks the button's cells for
 * repainting.
 */
#include "ui/window/toolbar_state.h"

#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "foundation/log/log.h"
#include "ui/input/user_event.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dirty_grid.h"

int PendingToolbarCommand = kToolbarNone;
int ToolbarStatusIcon = kStatusNone;

namespace {

ToolbarMasks masks;

// Button n (0..5) needs the right (n + 1) x 100; button 7 none. The home screen has nobody
// identified, and there the toolbar is what identifies: it counts as the anonymous employee.
bool MayPress(int n) {
    if (n == kToolbarButtons - 1) return true;
    const int employee = CurrentEmployee() < 0 ? 0 : CurrentEmployee();
    return EmployeeMayDo(employee, (n + 1) * 100);
}

// The cells are marked for the desktop as owner, so parts hidden by an opaque window stay
// unmarked. Button 2 starts at column 65, row 14, or at column 16, row 66 when the screen is
// turned.
void InvalidateButton(int n) {
    if (ScreenTurned)
        InvalidateCells(nullptr, 8 * n, 66, 8, 7);
    else
        InvalidateCells(nullptr, 65, 7 * n, 8, 7);
}

}  // namespace

const ToolbarMasks& ToolbarButtonMasks() { return masks; }

void SetToolbarButtonState(int n, bool down, bool enabled, bool force) {
    if (n < 0 || n >= kToolbarButtons) return;
    uint8_t bit = static_cast<uint8_t>(1u << n);
    uint8_t new_down = down ? masks.down | bit : masks.down & ~bit;
    uint8_t new_enabled = enabled ? masks.enabled | bit : masks.enabled & ~bit;
    bool changed = new_down != masks.down || new_enabled != masks.enabled;
    masks.down = new_down;
    masks.enabled = new_enabled;
    if (changed || force) InvalidateButton(n);
}

void RefreshToolbarStates() {
    for (int n = 0; n < kToolbarButtons; ++n)
        SetToolbarButtonState(n, (masks.down >> n) & 1, MayPress(n), true);
}

bool PressToolbarButton(int n) {
    // Must come before the range check, which would reject 7.
    if (n == kEscapeBar) {
        WaitInputRelease();
        PendingToolbarCommand = kToolbarEscape;
        Log(LogCategory::Gui, 1, "escape bar pressed");
        return true;
    }
    // The right is checked afresh here; the enabled bit may date from an earlier employee.
    if (n < 0 || n >= kToolbarButtons || !MayPress(n)) return false;
    bool enabled = (masks.enabled >> n) & 1;
    SetToolbarButtonState(n, true, enabled, false);
    WaitInputRelease();
    SetToolbarButtonState(n, false, enabled, false);
    // Buttons 0 to 5 give commands 1 to 6. The last one gives 8, because 7 is the escape command.
    PendingToolbarCommand = n == kToolbarButtons - 1 ? kToolbarButton7 : n + 1;
    Log(LogCategory::Gui, 1, "toolbar button %d pressed", n + 1);
    return true;
}

#pragma once
// The toolbar's commands and button states. The toolbar is a column of seven buttons (a row when
// the screen is turned) at the screen's edge that switches the program's main modes; a press is
// left in PendingToolbarCommand for the main screen loop and the dialogs to act on. The skin's
// toolbar painter draws the buttons from the masks kept here.
#include <cstdint>

// What the toolbar asked for; stays set until a consumer clears it. It is also the main mode that
// a screen asks the main screen loop for: 1..6 and 8 the modes of the buttons, 7 back (to the
// table selection in the sales mode), 9 leave the program.
enum ToolbarCommand : int {
    kToolbarNone = 0,
    // 1..6: toolbar buttons 1..6
    kToolbarEscape = 7,
    kToolbarButton7 = 8,
    kToolbarLeaveProgram = 9,
};
extern int PendingToolbarCommand;

inline constexpr int kToolbarButtons = 7;
// The escape bar, pressed through PressToolbarButton.
inline constexpr int kEscapeBar = 7;
// F7, F8, F9, F10, F11, F12, F5.
inline constexpr int ToolbarHotkeys[kToolbarButtons] = {65, 66, 67, 68, 87, 88, 63};

// The console's status indicator, kept by the periodic clock update: 0 none, 1 an error box is
// open ("ERROR"), 2 the terminal is in maintenance mode, 3 network traffic, 4 the fourth status.
enum ToolbarStatus : int {
    kStatusNone = 0,
    kStatusError = 1,
    kStatusMaintenance = 2,
    kStatusTraffic = 3,
    kStatusFourth = 4,
};
extern int ToolbarStatusIcon;

// One bit a button.
struct ToolbarMasks {
    uint8_t down = 0;
    uint8_t enabled = 0;
};
const ToolbarMasks& ToolbarButtonMasks();

// Updates bit n of both masks (n above 6 is ignored) and repaints the button when a bit changed or
// force is set.
void SetToolbarButtonState(int n, bool down, bool enabled, bool force);
// Every button enabled by the working employee's rights ((n + 1) x 100; button 7 always). Before
// anybody identified (employee -1) the anonymous employee's rights count.
void RefreshToolbarStates();
// n 0..6 a toolbar button (0..5 need the employee's right), 7 the escape bar; sets
// PendingToolbarCommand after the press is let go. False when the employee may not.
bool PressToolbarButton(int n);

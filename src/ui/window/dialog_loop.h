#pragma once
// The modal wait of every dialog. Window::DoEvents shows the window, waits for user events while
// the scheduler runs, lets the global handler see each event first (the toolbar, the escape bar,
// the maintenance keys), then gives it to the window: the title bar drags it, a press or hotkey
// presses a component, the arrows and Tab move the focus. It returns the first code a component
// reports, or -1 when the wait ends for another reason.
#include <functional>

class Component;
class Window;

// How keys the window does not use are handed back to the caller (pushed to the front of the key
// ring before the wait ends with -1).
enum class DialogMode : int {
    Normal = 0,
    DigitsBack = 1,  // keys whose character is a digit
    UnusedBack = 2,  // keys that the window does not use
    EveryKeyBack = 3,
};

// Whether the toolbar may end the dialog: its hotkeys and the escape key work, a touch outside the
// window means escape and a pending forced exit ends the wait.
enum class ToolbarUse : int { Ignored = 0, EndsDialog = 1 };

inline constexpr int kNoDialogCode = -1;

// window null waits on the desktop. timeout_ms 0 waits for ever. Window::DoEvents takes the same
// arguments as plain numbers (toolbar 0/1, mode 0..3), as API clients pass them.
int RunDialogLoop(Window* window, ToolbarUse toolbar, DialogMode mode, int timeout_ms);
// Presses the component when it is enabled and shown (state 0 pointer, 1 keyboard), else -1.
int PressComponent(Window& window, Component& component, int x, int y, int state);
// Moves the focus for Tab, Shift+Tab and the arrows; false when the key was none of them or the
// window has no focus.
bool TraverseFocus(Window& window, int key);

// A list box that takes typed codes and type-ahead text for its window.
class ControlList {
  public:
    virtual ~ControlList() = default;
    // Selects the item with that code; false when the list has none.
    virtual bool SelectCode(int code) = 0;
    // Selects the first item whose text sorts at or after text.
    virtual void SelectAtOrAfter(const char* text) = 0;
};
// Makes a list the window's control list (its code filter cleared); null for none.
void SetControlList(Window& window, Component* list);

// What the loop opens of the layers above the window core; each is connected where it is built,
// and an unset one does nothing.
struct DialogLoopLinks {
    // The number dialog of a control list: title and digits; the number typed, or nullopt-like -1.
    std::function<int(const char* title, int digits)> enter_code;
    // The cash-drawer dialog (the drawer key and the drawer zone of the toolbar).
    std::function<void()> drawer_dialog;
    // The Ctrl+Alt+Shift maintenance keys: Query Debugger, calibration, ping test, currency switch
    // (false when dual currency is off), reload of desktop and skin.
    std::function<void()> query_debugger;
    std::function<void()> calibrate_touch;
    std::function<void()> ping_test;
    std::function<bool()> switch_currency;
    std::function<void()> reload_desktop;
    // A result of a window other than the waited one, for the API server that drives it.
    std::function<void(Window& window, int result)> report_remote_result;
};
void SetDialogLoopLinks(DialogLoopLinks links);
// The links as set, so that a module can connect its own without dropping the others'.
const DialogLoopLinks& CurrentDialogLoopLinks();

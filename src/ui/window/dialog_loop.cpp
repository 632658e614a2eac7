/*
 * Waits for the user on behalf of a dialog and turns keys, touches and cards into a dialog code.
 * RunDialogLoop takes one event at a time, chooses the window it belongs to, and offers it to the
 * global handlers before that window's own; the first Outcome with end set finishes the wait.
 * Results beyond the code travel through shared state: PendingToolbarCommand carries toolbar
 * commands, and UngetKey returns a key for the next reader. Component presses pass through
 * PressComponent, and calls to the outer program go through links, each tested before use because
 * it may be unset.
 */
#include "ui/window/dialog_loop.h"

#include <cstring>

#include "data/params/applied_parameters.h"
#include "data/params/parameters.h"
#include "foundation/lifecycle/program_options.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/input/card_data.h"
#include "ui/input/key_ring.h"
#include "ui/input/pointer.h"
#include "ui/input/user_event.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dirty_grid.h"
#include "ui/window/font_sheet.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

DialogLoopLinks links;

constexpr int kAllEvents = kWaitPointer | kWaitTouch | kWaitKey | kWaitCard;
constexpr int kCtrlAltShift = kKeyCtrl | kKeyAlt | kKeyShift;
constexpr int kPageStep = 8;
constexpr int kCodeDigits = 6;

// What a handler decided: keep waiting, or end the wait with a code.
struct Outcome {
    bool end = false;
    int code = kNoDialogCode;
    static Outcome Continue() { return {}; }
    static Outcome End(int code) { return {true, code}; }
};

bool IsDigit(int character) { return character >= '0' && character <= '9'; }
bool IsLetter(int character) {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
}
bool IsPointerPress(UserEventType type) {
    return type == UserEventType::PointerPressed || type == UserEventType::TouchPressed;
}

// Two sources can force an exit: the idle logout timer and the counter of forced card events.
bool ForcedExitPending() { return IdleLogoutTimer().fired || ForcedCardEvents() > 0; }

// Maintenance combinations: each runs, and the window still sees the key.
void MaintenanceKey(int key) {
    switch (key) {
        // The whole key code is compared, so all three modifiers must be held.
        case kCtrlAltShift | 0x21:  // F
            if (SaveFontSheet()) QueueWarning("Saved bmp\\fonts.bmp");
            break;
        case kCtrlAltShift | 0x10:  // Q
            if (links.query_debugger) links.query_debugger();
            break;
        case kCtrlAltShift | 0x2E:  // C
            if (links.calibrate_touch) links.calibrate_touch();
            break;
        case kCtrlAltShift | 0x14:  // T
            if (links.ping_test) links.ping_test();
            break;
        case kCtrlAltShift | kKeyF1:
            if (links.switch_currency) links.switch_currency();
            break;
        case kCtrlAltShift | 0x1F:  // S
            if (links.reload_desktop) links.reload_desktop();
            break;
        default:
            break;
    }
}

// Handles the keys that work in every window, before the window sees them. A toolbar or drawer key
// ends the wait without a code, and the caller learns about toolbar presses from the pending
// command.
Outcome GlobalKey(Window* target, KeyEvent key, ToolbarUse toolbar, DialogMode mode) {
    MaintenanceKey(key.code);
    bool pressed = false;
    // A component of the window with the same hotkey goes before the toolbar; the key is then left
    // for WindowKey.
    if (toolbar == ToolbarUse::EndsDialog &&
        (target == nullptr || target->FindComponentByHotkey(key.code) == nullptr)) {
        for (int n = 0; n < kToolbarButtons; ++n)
            if (ToolbarHotkeys[n] == key.code) {
                PressToolbarButton(n);
                pressed = true;
            }
        if (key.code == kKeyEsc) {
            PressToolbarButton(kEscapeBar);
            pressed = true;
        }
    }
    if (DrawerKey() != 0 && key.code == DrawerKey()) {
        if (links.drawer_dialog) links.drawer_dialog();
        return Outcome::End(kNoDialogCode);
    }
    if (pressed) return Outcome::End(kNoDialogCode);
    // A dialog that ignores the toolbar also drops a command pending from elsewhere, so that it
    // does not take effect later.
    if (toolbar == ToolbarUse::Ignored) PendingToolbarCommand = kToolbarNone;
    // The key is put back before the wait ends, so the caller can read it as if it had just been
    // pressed.
    if (mode == DialogMode::EveryKeyBack || (mode == DialogMode::DigitsBack && IsDigit(key.character))) {
        UngetKey(key.code, key.character);
        return Outcome::End(kNoDialogCode);
    }
    return Outcome::Continue();
}

// Whether the touched cell shows the bare desktop (no window drawn there).
bool IsBareDesktop(int x, int y) {
    // The dirty bit is masked out because the cell may still be waiting for a repaint. A window's
    // owner bit makes the comparison fail.
    return (DirtyGrid[PixelRow(y)][PixelColumn(x)] & ~uint32_t{kCellDirty}) == kCellDesktop;
}

// The default toolbar option of this terminal for a touch on the main screen.
Outcome DefaultOption(bool escape_when_none) {
    // The parameter counts buttons from 1, so 3 presses the button with index 2. Zero or less
    // means no default.
    int n = GetTerminalParamInt("OPCDEF", 0);
    if (n > 0) {
        PressToolbarButton(n - 1);
        return Outcome::End(kNoDialogCode);
    }
    if (escape_when_none) {
        PressToolbarButton(kEscapeBar);
        return Outcome::End(kNoDialogCode);
    }
    return Outcome::Continue();
}

Outcome GlobalPointer(Window* target, int x, int y, ToolbarUse toolbar) {
    int column = PixelColumn(x), row = PixelRow(y);
    bool bare = IsBareDesktop(x, y);
    // With the toolbar hidden, a touch on the bare desktop means escape if a window is open.
    // Without one it selects the default option, with escape as the substitute, and the wait ends
    // in either case.
    if (Options.no_toolbar && bare) {
        if (target != nullptr) {
            PressToolbarButton(kEscapeBar);
            return Outcome::End(kNoDialogCode);
        }
        DefaultOption(true);
        return Outcome::End(kNoDialogCode);
    }
    if (bare && !Options.no_toolbar) {
        // The regions below repeat the cell positions used by Skin::PaintToolbar, so a change of
        // layout has to be made in both places.
        int pressed = -1;
        bool drawer = false;
        if (!ScreenTurned) {
            // Upright, the buttons fill columns 65 to 72 down to row 48. With cells 16 pixels
            // high, y = 300 gives 300 / 112 = 2, the third button.
            if (column >= 65 && column <= 72 && row < 49)
                pressed = y / (7 * CellHeight);
            else if (column >= 73 && row < 15)
                drawer = true;
            else if (column >= 73)
                pressed = kEscapeBar;
        } else if (row >= 66 && row <= 72 && column < 56) {
            // Turned, the buttons are 8 columns wide: with cells 8 pixels wide, x = 200 gives 200
            // / 64 = 3.
            pressed = x / (8 * CellWidth);
        } else if (row >= 73) {
            if (column < 45)
                pressed = kEscapeBar;
            else
                drawer = true;
        }
        if (pressed >= 0 && pressed < kToolbarButtons) {
            PressToolbarButton(pressed);
            return Outcome::End(kNoDialogCode);
        }
        if (pressed == kEscapeBar) {
            PressToolbarButton(kEscapeBar);
            return Outcome::End(kNoDialogCode);
        }
        // Unlike the drawer key, a touch here does not end the wait by itself; handling goes on
        // below.
        if (drawer && links.drawer_dialog) links.drawer_dialog();
    }
    if (target != nullptr) {
        if (toolbar == ToolbarUse::Ignored) PendingToolbarCommand = kToolbarNone;
        return Outcome::Continue();
    }
    // Reached without a target window. A touch in the work area then runs the terminal's default
    // option, if one is set.
    if (column < WorkColumns && row < WorkRows) return DefaultOption(false);
    return Outcome::Continue();
}

// Key handling of the control list and the focused component; handled false lets the window go on.
struct KeyResult {
    bool handled = false;
    // This code counts even when handled is false, because WindowKey tests it first. List boxes
    // and grids use that to report a code and otherwise let the key move the focus.
    int code = kNoDialogCode;
};

// Selects in the window's control list from anywhere in the window: digits open the code entry,
// letters extend a typed prefix and character 8 shortens it. Other keys return unhandled.
KeyResult ControlListKey(Window& window, KeyEvent key) {
    Component* list = window.control_list;
    auto* control = dynamic_cast<ControlList*>(list);
    if (control == nullptr) return {};
    if (IsDigit(key.character)) {
        window.type_ahead[0] = '\0';
        if (!links.enter_code) return {true, kNoDialogCode};
        // The digit is put back first, so that the code entry reads it as the start of its input.
        UngetKey(key.code, key.character);
        int code = links.enter_code(Translate("Code"), kCodeDigits);
        // The filter can change the entered code before the list looks it up. If the lookup fails,
        // the key counts as used and the focus stays where it was.
        if (window.code_filter != nullptr) code = window.code_filter(code);
        if (!control->SelectCode(code)) return {true, kNoDialogCode};
        window.SetFocusTo(list);
        return {true, list->code};
    }
    if (key.character != 8 && !IsLetter(key.character)) return {};
    size_t length = std::strlen(window.type_ahead);
    if (key.character == 8) {
        // With nothing typed the key is still used up, so it does not go on to the focused
        // component.
        if (length == 0) return {true, kNoDialogCode};
        window.type_ahead[length - 1] = '\0';
    } else {
        // One place is kept for the closing zero: a buffer of 16 would take 15 letters. Further
        // letters are swallowed.
        if (length >= Window::kTypeAheadSize - 1) return {true, kNoDialogCode};
        window.type_ahead[length] = static_cast<char>(key.character);
        window.type_ahead[length + 1] = '\0';
    }
    window.SetFocusTo(list);
    control->SelectAtOrAfter(window.type_ahead);
    return {true, list->code};
}

// Presses a component at its upper right (up) or lower left (down) corner, as a keyboard press.
int PressCorner(Window& window, Component& component, bool up) {
    if (up) return PressComponent(window, component, component.x2 - 1, component.y1 + 1, 1);
    return PressComponent(window, component, component.x1 + 1, component.y2 - 1, 1);
}

KeyResult FocusedKey(Window& window, KeyEvent key) {
    if (KeyResult list = ControlListKey(window, key); list.handled) return list;
    // A key the list did not use ends the typed prefix, and the next letter starts a new one.
    window.type_ahead[0] = '\0';
    Component* focus = window.focus;
    if (focus == nullptr) return {};
    switch (focus->Kind()) {
        case ComponentKind::Edit:
            // A printable key starts editing. It is put back before the press, so the character is
            // not lost to the editor. Space is not above ' ' and goes on to the space handling in
            // WindowKey.
            if (key.character > ' ' && key.character != 127 && focus->AcceptsTyping() && focus->IsEnabled() &&
                focus->IsVisible()) {
                UngetKey(key.code, key.character);
                return {true, PressComponent(window, *focus, 0, 0, 0)};
            }
            return {};
        case ComponentKind::ListBox:
            if (key.code == kKeyUp || key.code == kKeyDown)
                return {true, PressCorner(window, *focus, key.code == kKeyUp)};
            return {false, focus->FocusKey(key.code, key.character)};
        case ComponentKind::Memo: {
            if (!focus->ScrollsByKeys()) return {};
            bool up = key.code == kKeyUp || key.code == kKeyPageUp;
            bool down = key.code == kKeyDown || key.code == kKeyPageDown;
            if (!up && !down) return {};
            int times = key.code == kKeyPageUp || key.code == kKeyPageDown ? kPageStep : 1;
            int code = kNoDialogCode;
            // A page is eight single presses, and the code of the last one is the result.
            for (int i = 0; i < times; ++i) code = PressCorner(window, *focus, up);
            // The scroll used the key; it does not also move the focus.
            return {true, code};
        }
        case ComponentKind::Grid:
            return {false, focus->FocusKey(key.code, key.character)};
        default:
            return {};
    }
}

// Offers the key in a fixed order: moving the window, component hotkeys, the focused component,
// space, then moving the focus. The first to use it stops the search.
Outcome WindowKey(Window& window, KeyEvent key, DialogMode mode) {
    int arrows = key.code & ~(kKeyCtrl | kKeyAlt);
    // Ctrl+Alt with an arrow moves the window one cell. With Shift held as well this does not
    // apply.
    if ((key.code & (kKeyCtrl | kKeyAlt)) == (kKeyCtrl | kKeyAlt) && (key.code & kKeyShift) == 0 &&
        (arrows == kKeyUp || arrows == kKeyDown || arrows == kKeyLeft || arrows == kKeyRight)) {
        int dx = arrows == kKeyLeft ? -1 : arrows == kKeyRight ? 1 : 0;
        int dy = arrows == kKeyUp ? -1 : arrows == kKeyDown ? 1 : 0;
        window.MoveTo(window.left + dx, window.top + dy, false);
        return Outcome::End(kNoDialogCode);
    }
    for (int i = 0; i < window.components.Count(); ++i) {
        Component* component = window.components.Get(i);
        // Hidden or disabled components are passed over, so a later one with the same hotkey can
        // still take the key.
        if (component->hotkey != key.code || !component->IsEnabled() || !component->IsVisible()) continue;
        if (component->IsFocusable()) window.SetFocusTo(component);
        int code = PressComponent(window, *component, 0, 0, 1);
        WaitInputRelease();
        return Outcome::End(code);
    }
    KeyResult focused = FocusedKey(window, key);
    // The code is tested before the handled flag, since a result can carry a code while leaving
    // handled false.
    if (focused.code != kNoDialogCode) return Outcome::End(focused.code);
    if (focused.handled) return Outcome::Continue();
    if (key.code == kKeySpace && window.focus != nullptr) {
        // A focused component can name another one to be pressed by the space key in its place.
        Component* pressed =
            window.focus->space_target != nullptr ? window.focus->space_target : window.focus;
        return Outcome::End(PressComponent(window, *pressed, 0, 0, 1));
    }
    // TraverseFocus also reports true when an arrow or Tab finds nowhere to go, so such keys are
    // not put back while a component has the focus.
    if (!TraverseFocus(window, key.code) && mode == DialogMode::UnusedBack) {
        UngetKey(key.code, key.character);
        return Outcome::End(kNoDialogCode);
    }
    return Outcome::Continue();
}

// Moves the window with the pointer until it is let go.
void DragWindow(Window& window, int x, int y) {
    int start_left = window.left, start_top = window.top;
    for (;;) {
        PointerSample sample = GetPointerState();
        // The distance is measured from where the drag began and not from the last sample, so
        // rounding to cells does not add up. With cells 8 pixels wide, 20 pixels move the window 2
        // cells and 24 move it 3.
        window.MoveTo(start_left + (sample.x - x) / CellWidth, start_top + (sample.y - y) / CellHeight,
                      false);
        // Tested after the move, so that the position at release still counts.
        if (sample.buttons == 0) break;
        // Gives the other processes a turn while the button is held.
        RunScheduler(-1, true, Restriction::Unrestricted, "Window drag");
    }
}

Outcome WindowPointer(Window& window, int x, int y, ToolbarUse toolbar) {
    window.type_ahead[0] = '\0';
    const PixelRect& f = window.frame;
    bool in_frame = x >= f.x1 && x <= f.x2 && y >= f.y1 && y <= f.y2;
    // A touch beside the window closes it like escape, provided it lies in the work area and the
    // dialog lets the toolbar end it. Other touches outside are ignored.
    if (!in_frame) {
        bool in_work_area = PixelColumn(x) < WorkColumns && PixelRow(y) < WorkRows;
        if (in_work_area && toolbar == ToolbarUse::EndsDialog) {
            PendingToolbarCommand = kToolbarEscape;
            return Outcome::End(kNoDialogCode);
        }
        return Outcome::Continue();
    }
    // The top three cell rows of the window are its handle for dragging, so components placed
    // there get no touches.
    if (y < CellY(window.top + 3)) {
        DragWindow(window, x, y);
        return Outcome::Continue();
    }
    // Searched from the end of the list, so where components overlap the later one is pressed
    // first. If it gives no code, the touch goes on to those beneath it.
    for (int i = window.components.Count() - 1; i >= 0; --i) {
        Component* component = window.components.Get(i);
        if (!component->Contains(x, y) || !component->IsEnabled() || !component->IsVisible()) continue;
        if (component->IsFocusable()) window.SetFocusTo(component);
        int code = PressComponent(window, *component, x, y, 0);
        if (code != kNoDialogCode) return Outcome::End(code);
    }
    return Outcome::Continue();
}

}  // namespace

void SetDialogLoopLinks(DialogLoopLinks new_links) { links = std::move(new_links); }

const DialogLoopLinks& CurrentDialogLoopLinks() { return links; }

void SetControlList(Window& window, Component* list) {
    window.control_list = list;
    // Setting a list drops the old filter, so a new filter has to be assigned after this call.
    window.code_filter = nullptr;
}

// The common way to press a component. It tests the state itself, so a caller need not: a hidden
// or disabled component is not pressed and gives no code.
int PressComponent(Window& window, Component& component, int x, int y, int state) {
    if (!component.IsEnabled() || !component.IsVisible()) return kNoDialogCode;
    int code = component.Press(x, y, state);
    // The level is tested first, so the logged text is not built when it would not be written.
    if (log_detail::max_level[static_cast<int>(LogCategory::Gui)] > 2) {
        if (component.Kind() == ComponentKind::Button) {
            Log(LogCategory::Gui, 3, "button \"%s\" pressed: code %d, state %d", component.caption, code,
                component.StateValue());
        } else if (component.Kind() == ComponentKind::Edit) {
            if (code != kNoDialogCode)
                Log(LogCategory::Gui, 3, "textbox \"%s\" edited: code %d, state \"%s\"", component.caption,
                    code, component.LoggedText().CStr());
        } else {
            Log(LogCategory::Gui, 3, "component pressed: type %d, code %d",
                static_cast<int>(component.Kind()), code);
        }
    }
    return code;
}

int Window::DoEvents(Window* window, int toolbar, int mode, int timeout_ms) {
    // Takes the settings as plain integers: a nonzero toolbar value lets it end the dialog, and a
    // mode outside 0 to 3 becomes Normal.
    return RunDialogLoop(window, toolbar != 0 ? ToolbarUse::EndsDialog : ToolbarUse::Ignored,
                         mode >= 0 && mode <= 3 ? static_cast<DialogMode>(mode) : DialogMode::Normal,
                         timeout_ms);
}

// Returns a component's code, or kNoDialogCode when the wait ended for another reason, such as a
// toolbar command, a card, a returned key or the timeout.
int RunDialogLoop(Window* window, ToolbarUse toolbar, DialogMode mode, int timeout_ms) {
    IdleLogout& idle = IdleLogoutTimer();
    // A forced exit ends the dialog before it is shown, as if escape had been chosen. Each such
    // call uses up one forced card event, so two events close two dialogs in turn. Dialogs that
    // ignore the toolbar are not ended and leave the count alone.
    if (toolbar == ToolbarUse::EndsDialog && ForcedExitPending()) {
        PendingToolbarCommand = kToolbarEscape;
        idle.fired = false;
        if (ForcedCardEvents() > 0) {
            Log(LogCategory::Debug, 5, "forced (%d) exit on window %s", ForcedCardEvents(),
                window != nullptr ? window->title : "(null)");
            --ForcedCardEvents();
        }
        return kNoDialogCode;
    }
    idle.fired = false;
    if (window != nullptr && !window->shown) window->show(true);
    // The idle time starts anew with each dialog. A length of 0 turns the logout off.
    idle.start = idle.length != 0 ? GetTicks() : 0;

    int64_t start = MonotonicMillis();
    for (;;) {
        int64_t wait_ms = 0;
        if (timeout_ms > 0) {
            // The remaining time is measured from the start of the loop, so events do not extend
            // it: with a timeout of 5000, an event after 3000 leaves 2000. Zero or less sets no
            // limit.
            wait_ms = timeout_ms - (MonotonicMillis() - start);
            if (wait_ms <= 0) return kNoDialogCode;
        }
        UserEvent event = WaitUserEvent(kAllEvents, wait_ms);
        if (event.type == UserEventType::None) continue;
        // The logout goes before the event that ended the wait, which is not handled. The flag
        // stays set, so the next dialog that the toolbar can end leaves at once.
        if (toolbar == ToolbarUse::EndsDialog && idle.fired) {
            PendingToolbarCommand = kToolbarEscape;
            return kNoDialogCode;
        }
        if (event.type == UserEventType::PointerReleased || event.type == UserEventType::TouchReleased)
            continue;

        Window* top = TopWindow();
        // The caller's window gets the event while it is active; otherwise an active top window
        // does. If neither is active it falls back to the caller's window, which may be null.
        Window* target = window != nullptr && window->active ? window
                         : top != nullptr && top->active     ? top
                                                             : window;
        bool own = target == window;
        // Another window is handled with ordinary settings, as the caller's toolbar use and mode
        // were meant for its own.
        ToolbarUse target_toolbar = own ? toolbar : ToolbarUse::EndsDialog;
        DialogMode target_mode = own ? mode : DialogMode::Normal;

        Outcome outcome;
        bool is_key = event.type == UserEventType::Key;
        // The card itself is not read here; the wait just ends.
        if (event.type == UserEventType::Card) return kNoDialogCode;
        if (is_key) {
            KeyEvent key = GetKey();
            outcome = GlobalKey(target, key, toolbar, own ? mode : DialogMode::Normal);
            if (!outcome.end && target != nullptr) outcome = WindowKey(*target, key, target_mode);
            // With no window at all, an unused key goes back to the caller, unless a toolbar
            // command is pending.
            if (!outcome.end && window == nullptr && target == nullptr && mode == DialogMode::UnusedBack &&
                PendingToolbarCommand == kToolbarNone) {
                UngetKey(key.code, key.character);
                return kNoDialogCode;
            }
        } else if (IsPointerPress(event.type)) {
            // Remote viewers and calibration may report points off the screen.
            if (!IsOnScreen(event.x, event.y)) continue;
            outcome = GlobalPointer(target, event.x, event.y, toolbar);
            if (!outcome.end && target != nullptr)
                outcome = WindowPointer(*target, event.x, event.y, target_toolbar);
        }
        if (!outcome.end) continue;
        // A code from a window other than the caller's would mean nothing to the caller. It is
        // reported through the link and this wait goes on.
        if (!own && target != nullptr) {
            if (links.report_remote_result) links.report_remote_result(*target, outcome.code);
            continue;
        }
        return outcome.code;
    }
}

// Moves the focus by Tab order or by arrow direction. True means the key was one of these, even if
// the focus stayed; false means another key or no focus to start from.
bool TraverseFocus(Window& window, int key) {
    Component* focus = window.focus;
    if (focus == nullptr) return false;
    auto eligible = [&](Component* c) {
        return c != focus && c->IsFocusable() && c->IsVisible() && c->IsEnabled();
    };
    int count = window.components.Count();
    if (key == kKeyTab || key == (int{kKeyTab} | kKeyShift)) {
        int step = key == kKeyTab ? 1 : -1;
        int index = window.components.IndexOf(focus);
        for (int i = 1; i < count; ++i) {
            // Adding count before the second remainder keeps the index from going negative: from
            // index 0 backwards in a list of 5, -1 becomes 4.
            Component* candidate = window.components.Get(((index + step * i) % count + count) % count);
            if (eligible(candidate)) {
                window.SetFocusTo(candidate);
                break;
            }
        }
        return true;
    }
    int dx = 0, dy = 0;
    if (key == kKeyUp)
        dy = -1;
    else if (key == kKeyLeft)
        dx = -1;
    else if (key == kKeyRight)
        dx = 1;
    else if (key == kKeyDown)
        dy = 1;
    else
        return false;
    // Scores one axis, lower being better. Across the movement the offset counts fourfold, so a
    // component in line beats a nearer one off to the side. One that is not far enough ahead gets
    // 1000000: sizes of 10 and 10 need s to be at least 10.
    auto axis_score = [](int f, int c, int size_f, int size_c, int d) -> int64_t {
        if (d == 0) return 4 * int64_t{c > f ? c - f : f - c};
        int64_t s = int64_t{c - f} * d;
        return 2 * s < int64_t{size_f} + size_c ? 1000000 : s;
    };
    // Centres are kept doubled, so that odd sizes need no rounding.
    int fx = 2 * focus->left + focus->width, fy = 2 * focus->top + focus->height;
    Component* best = nullptr;
    // Above the 1000000 penalty, so a component behind can still be chosen when none lies ahead.
    // The focus then wraps round to the one best in line.
    int64_t best_score = 10000000;
    for (int i = 0; i < count; ++i) {
        Component* c = window.components.Get(i);
        if (!eligible(c)) continue;
        int cx = 2 * c->left + c->width, cy = 2 * c->top + c->height;
        int64_t score =
            axis_score(fx, cx, focus->width, c->width, dx) + axis_score(fy, cy, focus->height, c->height, dy);
        // On equal scores the component earlier in the list wins.
        if (score < best_score) {
            best = c;
            best_score = score;
        }
    }
    if (best != nullptr) window.SetFocusTo(best);
    return true;
}

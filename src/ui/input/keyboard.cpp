#include "ui/input/keyboard.h"

#include <termios.h>
#include <unistd.h>

#include <utility>

#include "data/params/applied_parameters.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "ui/input/card_data.h"
#include "ui/input/card_wedge.h"
#include "ui/input/input_link.h"
#include "ui/input/key_ring.h"
#include "ui/input/keyboard_layout.h"
#include "ui/input/pointer_devices.h"
#include "ui/input/scancode_ring.h"
#include "ui/input/speaker.h"

bool ConsoleKeyboardEnabled = false;
int ConsoleDescriptor = -1;

namespace {
struct Translation {
    bool extended = false;
    bool fake_shift = false;
    uint32_t pending_accent = 0;  // a dead key's combining mark, waiting for the next character
    int accent_key = 0;           // that dead key's code and modifiers
};
Translation state;

// The accents of the dead keys typed alone: the spacing form, or its ASCII stand-in where the
// program's page has none.
struct SpacingAccent {
    uint32_t mark;
    uint32_t alone;
    uint32_t stand_in;
};
constexpr SpacingAccent kSpacingAccents[] = {
    {0x0300, '`', '`'}, {0x0301, 0x00B4, '\''}, {0x0302, '^', '^'}, {0x0303, '~', '~'}, {0x0308, 0x00A8, '"'},
};

// The accent alone as the program's page can show it; 0 for a mark without a spacing form.
uint32_t AccentAlone(uint32_t mark) {
    for (const SpacingAccent& accent : kSpacingAccents)
        if (accent.mark == mark)
            return UnicodeToProgram(accent.alone) != kNoCharacterByte ? accent.alone : accent.stand_in;
    return 0;
}

// A character meets the accent that waits: the accented character when the program's page has
// it; before a space the accent alone; before any other character the accent is typed as a key of
// its own (the dead key's) and the character follows unchanged.
uint32_t ApplyPendingAccent(uint32_t code_point) {
    const uint32_t mark = std::exchange(state.pending_accent, 0);
    if (mark == 0) return code_point;
    const uint32_t composed = code_point == ' ' ? code_point : ComposeCharacter(code_point, mark);
    if (composed != code_point && UnicodeToProgram(composed) != kNoCharacterByte) return composed;
    const uint32_t alone = AccentAlone(mark);
    if (alone == 0) return code_point;
    if (code_point == ' ') return alone;
    PushKey(state.accent_key, UnicodeToProgram(alone));
    return code_point;
}

struct ConsoleSettings {
    bool saved = false;
    termios settings{};
    int descriptor = -1;
};
ConsoleSettings console;

bool Held(int key) { return KeyState[key] != 0; }

bool IsModifierKey(int k) {
    return k == kKeyLeftCtrl || k == kKeyLeftShift || k == kKeyRightShift || k == kKeyLeftAlt ||
           k == kKeyRightCtrl || k == kKeyAltGr;
}

void CheckShortcuts() {
    if (Held(kKeyLeftShift) && Held(kKeyLeftCtrl) && Held(kKeyLeftAlt) && (Held(kKeyP) || Held(kKeyW))) {
        if (Link().screenshot) Link().screenshot(Held(kKeyP));
    }
    if (Held(kKeyLeftCtrl) && Held(kKeyLeftAlt) && Held(kKeyEsc)) ExitRequested = true;
}

int Modifiers() {
    int bits = 0;
    if (Held(kKeyLeftShift) || Held(kKeyRightShift)) bits |= kKeyShift;
    if (Held(kKeyLeftCtrl) || Held(kKeyRightCtrl)) bits |= kKeyCtrl;
    if (Held(kKeyLeftAlt) || Held(kKeyAltGr)) bits |= kKeyAlt;
    return bits;
}

bool KeyboardProcessCallback(void*) { return KeyboardProcessStep(); }
bool KeyboardReadCallback(void*) { return KeyboardReadStep(); }
}  // namespace

void ResetInjectedKeys() {
    InjectedScancodes().clear();
    state = {};
}

bool TranslateScancode(uint8_t scancode) {
    const int c = scancode & 0x7F;
    const bool pressed = !(scancode & 0x80);
    if (c == 0x60) {
        state.extended = true;
        return false;
    }
    if (c == kKeyLeftShift && state.extended) {
        state.fake_shift = pressed;
        state.extended = false;
        return false;
    }
    int k = state.extended ? c + 100 : c;
    state.fake_shift = false;
    if (c > 88) {
        state.extended = false;
        return false;
    }
    state.extended = false;
    if (k == 128) k = kKeyEnter;
    KeyState[k] = pressed ? 1 : 0;

    CheckShortcuts();
    const int modifiers = Modifiers();

    int character = 0;
    switch (k) {
        case kKeyEnter:
            character = 13;
            break;
        case kKeyBackspace:
            character = 8;
            break;
        case kKeyEsc:
            character = 27;
            break;
        case kKeyTab:
            character = 9;
            break;
        default: {
            uint32_t code_point = 0;
            if (k == kKeyPadSlash) {
                code_point = '/';
            } else if (k <= 88) {
                const KeyLayoutEntry& e = ActiveLayout()[k];
                if (modifiers & kKeyShift)
                    code_point = e.shifted;
                else if (Held(kKeyAltGr))
                    code_point = e.plain ? e.alternate : 0;
                else
                    code_point = e.plain;
            }
            if (code_point && IsCombiningMark(code_point)) {
                // A dead key: its accent waits for the next character. One already waiting does
                // not take a second accent: it is typed alone first.
                if (pressed) {
                    if (const uint32_t alone = AccentAlone(state.pending_accent); alone != 0)
                        PushKey(state.accent_key, UnicodeToProgram(alone));
                    state.pending_accent = code_point;
                    state.accent_key = k | modifiers;
                }
                return false;
            }
            if (pressed && code_point) {
                if (KeyboardLeds() & kLedCapsLock) code_point = SwapCase(code_point);
                code_point = ApplyPendingAccent(code_point);
            }
            character = code_point ? UnicodeToProgram(code_point) : 0;
        }
    }

    if (!pressed) return true;
    if (!IsModifierKey(k)) PushKey(k | modifiers, character);
    if (k == kKeyCapsLock) SetKeyboardLeds(KeyboardLeds() ^ kLedCapsLock);
    return true;
}

bool KeyboardProcessStep() {
    uint8_t scancode;
    if (!InjectedScancodes().empty()) {
        scancode = InjectedScancodes().front();
        InjectedScancodes().pop_front();
    } else {
        ScancodeRing& ring = Scancodes();
        if (ring.Unread() <= 0) return false;
        if (CheckCardWedges() != WedgeCheck::NotACard) return CardDataPending();
        if (ring.Unread() <= 0) return false;
        scancode = ring.At(ring.ReadPosition());
        ring.SetReadPosition(ring.ReadPosition() + 1);
    }
    return TranslateScancode(scancode);
}

bool StartConsoleKeyboard() {
    if (!ConsoleKeyboardEnabled || ConsoleDescriptor < 0) return false;
    termios settings{};
    if (tcgetattr(ConsoleDescriptor, &settings) != 0) return false;
    if (!console.saved) {
        console.settings = settings;
        console.saved = true;
        console.descriptor = ConsoleDescriptor;
    }
    settings.c_lflag &= ~(ISIG | ICANON | ECHO);
    settings.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
    if (tcsetattr(ConsoleDescriptor, TCSANOW, &settings) != 0) return false;
    RegisterProcess("Keyboard read", KeyboardReadCallback, nullptr, kRunsWhenRestricted);
    SetProcessHandle(KeyboardReadCallback, nullptr, ConsoleDescriptor);
    return true;
}

bool KeyboardReadStep() {
    if (ConsoleDescriptor < 0) return false;
    bool any = false;
    for (;;) {
        pollfd ready{ConsoleDescriptor, POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0 || !(ready.revents & POLLIN)) break;
        uint8_t byte;
        if (read(ConsoleDescriptor, &byte, 1) != 1) break;
        any = true;
        const bool ctrl_alt = Held(kKeyLeftCtrl) && Held(kKeyLeftAlt);
        if (byte >= kKeyF1 && byte <= kKeyF10 && ctrl_alt) {
            KeyState[kKeyLeftCtrl] = KeyState[kKeyLeftAlt] = 0;
            if (Link().switch_console) Link().switch_console(byte - kKeyF1 + 1);
            continue;
        }
        RecordScancode(byte);
    }
    return any;
}

void InitInputDevices() {
    InitSpeaker();
    // The key macros follow the key definition table.
    SetKeyMapRebuild(BuildKeyMacros);
    SetBusyIndicatorHandler([](bool restricted) { SetBusyIndicator(restricted); });
    RegisterProcess("Keyboard Process", KeyboardProcessCallback, nullptr, kRunsWhenRestricted | kIdleProcess);
    InitPointer();
}

void CloseInputDevices() {
    ClosePointerDevices();
    UnregisterProcess(KeyboardReadCallback, nullptr);
    if (console.saved && console.descriptor >= 0) tcsetattr(console.descriptor, TCSANOW, &console.settings);
    console.saved = false;
}

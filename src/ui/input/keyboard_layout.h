#pragma once
// Keyboard layouts: for each key number 0-127 the plain, shifted and alternate (AltGr) code points.
// There is no built-in layout; until a file is loaded only Enter, Backspace, Esc, Tab and keypad
// '/' give characters. Layout 1 is the terminal's layout, layout 2 its alternate one.
#include <array>
#include <cstdint>
#include <string_view>

#include "foundation/text/string.h"

struct KeyLayoutEntry {
    uint32_t plain = 0;
    uint32_t shifted = 0;
    uint32_t alternate = 0;
};

class KeyboardLayout {
  public:
    static constexpr int kKeys = 128;

    // Reads layout text over the present contents (only key 0 is cleared first): two ignored lines,
    // then "key,plain,shifted,alternate." lines as long as they begin with a digit.
    void LoadText(std::string_view text);
    const KeyLayoutEntry& operator[](int key) const { return keys_[key]; }
    bool IsEmpty() const;
    void Clear() { keys_.fill({}); }
    void ClearKey(int key) { keys_[key] = {}; }

  private:
    std::array<KeyLayoutEntry, kKeys> keys_{};
};

// Loads "config\orvtsc00.5NN" into layout for a layout value (NN = value - 1; value 0 loads 00).
// False when the file cannot be read: the layout stays as it was, only key 0 cleared.
bool LoadKeyboardLayout(KeyboardLayout& layout, int layout_value);
// The path of the layout file of a layout value.
String KeyboardLayoutPath(int layout_value);

KeyboardLayout& PrimaryLayout();
KeyboardLayout& AlternateLayout();
// The layout that translation uses now.
const KeyboardLayout& ActiveLayout();
// Layout 2 when on and an alternate layout is loaded, else layout 1.
void SelectAltLayout(bool on);
bool AltLayoutActive();

// The terminal has no physical keyboard: the edit components offer the on-screen keyboard.
extern bool OnScreenKeyboard;

// The first key number 0-127 whose plain, shifted or alternate entry is character; 0 when none.
int FindKeyForChar(uint32_t character);
// The scancode of a character in the active layout; 0 when none (the same look-up).
inline int CharToScancode(uint32_t character) { return FindKeyForChar(character); }
// The character of a key code in the active layout, in the program code page; 0 above key 88.
int KeyChar(int code);
// "Shift+", "Ctrl+", "Alt+" and the key's character in upper case or its name; "" for neither.
String KeyName(int code);

// Applies this terminal's record of the terminal table: keyboard layout, on-screen keyboard flag,
// alternate layout, then the pointer settings. Nothing happens without the record.
void ApplyTerminalInputSettings();
// The part of it that a terminal record's two keyboard values decide.
struct KeyboardChoice {
    int layout_value;
    bool on_screen;
};
KeyboardChoice ChooseKeyboard(int mpos_ttec);

#pragma once
// The key ring: keys translated from scancodes wait here until GetKey takes them. A key is a key
// number (set-1 make code, +100 after the extended prefix) with modifier bits, and a character in
// the program's code page. The ring holds 256 keys; a further key is dropped.
#include <array>
#include <cstdint>
#include <vector>

// Key codes: the key numbers the program names, and the modifier bits added to them.
enum KeyCode : int32_t {
    kKeyShift = 0x100,
    kKeyAlt = 0x200,
    kKeyCtrl = 0x400,

    kKeyEsc = 1,
    kKeyP = 25,
    kKeyW = 17,
    kKeyBackspace = 14,
    kKeyTab = 15,
    kKeyEnter = 28,
    kKeyLeftCtrl = 29,
    kKeyLeftShift = 42,
    kKeyRightShift = 54,
    kKeyLeftAlt = 56,
    kKeySpace = 57,
    kKeyCapsLock = 58,
    kKeyF1 = 59,
    kKeyF10 = 68,
    kKeyScrollLock = 70,
    kKeyF11 = 87,
    kKeyF12 = 88,
    kKeyRightCtrl = 129,
    kKeyPadSlash = 153,
    kKeyPrintScreen = 155,
    kKeyAltGr = 156,
    kKeyHome = 171,
    kKeyUp = 172,
    kKeyPageUp = 173,
    kKeyLeft = 175,
    kKeyRight = 177,
    kKeyEnd = 179,
    kKeyDown = 180,
    kKeyPageDown = 181,
    kKeyInsert = 182,
    kKeyDelete = 183,
};

struct KeyEvent {
    int32_t code = -1;      // key number in bits 0-7 with modifier bits; -1 for none
    int32_t character = 0;  // program code page byte or 13, 8, 27, 9; 0 when the key has none
    bool operator==(const KeyEvent&) const = default;
};

// A key macro: pressing key pushes the first count entries instead.
struct KeyMacro {
    static constexpr int kMaxEntries = 32;
    int key = 0;
    int count = 0;
    std::array<KeyEvent, kMaxEntries> entries{};
};

class KeyRing {
  public:
    static constexpr int kCapacity = 256;

    // False when the ring is full and the key was dropped.
    bool Push(KeyEvent key);
    // Puts the key in front, so that the next Take returns it; false when full.
    bool PushFront(KeyEvent key);
    // The front key without removing it; code -1 when empty.
    KeyEvent Peek() const;
    KeyEvent Take();
    int Count() const { return count_; }
    void Clear() { read_ = write_ = count_ = 0; }

  private:
    std::array<KeyEvent, kCapacity> keys_{};
    int read_ = 0;
    int write_ = 0;
    int count_ = 0;
};

// The program's key ring.
KeyRing& Keys();

// The next key, removed; while the ring is empty the scheduler runs.
KeyEvent GetKey();
// The same without removing it.
KeyEvent PeepKey();
bool KeyAvailable();
// Appends the key, or the entries of its macro while KeyMacrosEnabled is set.
void PushKey(int32_t code, int32_t character);
// Appends one entry; dropped when 256 are waiting.
void PushKeyRaw(int32_t code, int32_t character);
// Puts the key in front of the ring; dropped when 256 are waiting.
void UngetKey(int32_t code, int32_t character);
void ClearKeys();
// Also forgets which keys are held.
void ClearKeysAndState();

// The held keys, indexed by key number (1 while held).
extern std::array<uint8_t, 256> KeyState;
// The lowest key number 0-127 that is held, or -1.
int FirstPressedKey();

// Set while key macros apply; the key-sequence recorder clears it.
extern bool KeyMacrosEnabled;
// Replaces the macro list.
void SetKeyMacros(std::vector<KeyMacro> macros);
// Rebuilds the macro list from this terminal's records of the key definition table.
void BuildKeyMacros();

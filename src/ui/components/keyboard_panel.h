#pragma once
// KeyboardPanel: the on-screen keyboard of touch terminals. A press is turned into set-1 scancodes
// injected into the keyboard input, exactly as a physical keyboard sends them, so the key ring
// gives ordinary keys with the active layout's characters. Ctrl, Shift, Alt and AltGr latch until
// the next ordinary key; the destructor lets go of every latched key.
#include <bitset>
#include <cstdint>
#include <span>

#include "ui/components/component.h"

// One key: its place in cells relative to the panel and its scancode (100 + s is extended key s;
// 255 switches between the keyboard layouts).
struct PanelKey {
    int column;
    int row;
    int width;
    int height;
    int scancode;
};

enum PanelLayout : int {
    kPanelWholeNumbers = 0,
    kPanelNumbers = 1,
    kPanelFull = 2,
};

inline constexpr int kPanelSwitchKey = 255;

// The keys of a layout; the full keyboard has its own rows on a turned screen.
std::span<const PanelKey> PanelKeys(int layout, bool turned);

class KeyboardPanel : public Component {
  public:
    static constexpr int kMaxKeys = 128;

    KeyboardPanel(Window* window, int left, int top, int layout);
    ~KeyboardPanel() override;

    // Follows the press until release and acts on the key touched last; always -1.
    int Press(int x, int y, int key) override;
    void Draw() override;

    void SetKeyBit(bool on, int index);
    bool KeyBit(int index) const { return index >= 0 && index < kMaxKeys && key_bits[index]; }
    // Injects the release of every latched key (the switch key aside) and clears its bit.
    void ReleaseLatched();
    // The key containing a screen pixel, or -1.
    int KeyAt(int x, int y) const;
    std::span<const PanelKey> Keys() const { return keys; }

    std::bitset<kMaxKeys> key_bits;
    std::span<const PanelKey> keys;

  private:
    void DrawLabel(const PanelKey& key, int cx, int cy);
};

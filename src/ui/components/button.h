#pragma once
// Button: the push button of every screen. It reports its code when pressed, can stay down as a
// toggle or radio key, and carries text lines (split at backslashes) with up to two number badges.
// Colour words up to 0xFFFFFF are painted by the skin; 0x1000000 and above give the plain look.
#include "foundation/text/string.h"
#include "ui/components/component.h"

class Bitmap;

enum ButtonType : int {
    kButtonToggle = 1,   // a press flips the state and leaves it
    kButtonTwoPart = 2,  // title and wrapped text, drawn by the skin
    kButtonLatch = 4,    // a press on a button that is down reports nothing
    kButtonGlyphAbove = 8,
    kButtonRadio = kButtonToggle | kButtonLatch,
};

// Colour words: bits 0-7 caption colour; bits 8-23 glyph set + 1 while bits 24-31 are 0; a word
// with bits 24-31 set is the plain look with the face colour in bits 8-15.
inline constexpr int kPlainButtonLook = 0x1000000;
inline constexpr int ButtonGlyphWord(int glyph, int text_colour = 255) {
    return (glyph + 1) << 8 | text_colour;
}
inline constexpr int PlainButtonWord(int face, int text_colour) {
    return kPlainButtonLook | face << 8 | text_colour;
}

// A caption split into its text and badges ("!3!Cola", "#7#Cola" with "MCPBOT", "!3!#7#Cola").
struct ButtonCaption {
    String text;
    int count_badge = 0;
    int second_badge = 0;
};
ButtonCaption ParseButtonCaption(const char* caption, bool second_badges);

class Button : public Component {
  public:
    // A detached button for a later Init.
    Button();
    Button(Window* window, int left, int top, int width, int height, const char* caption, int code,
           int colour, int hotkey);
    // Full set-up; colour -1 becomes 255.
    void Init(Window* window, int left, int top, int width, int height, const char* caption, int code,
              int colour, int hotkey);

    int Press(int x, int y, int key) override;
    void Draw() override;
    bool OpaqueRect(CellRect& rect) const override;
    int StateValue() const override { return state; }

    // Each repaints when the value changed.
    void SetState(int value);
    void SetType(int value);
    void SetColor(int value);
    void SetTextSize(int value);
    void SetBitmap(const Bitmap* value);
    void SetTransparent(int value);
    int GetState() const { return state; }
    int GetColor() const { return colour; }

    // The plain 3-D frame, up or down (s), on a pixel rectangle.
    static void DrawFrame(int s, int x1, int y1, int x2, int y2);
    // The caption as drawn, with the badges that "MCPBOT" allows.
    ButtonCaption ParsedCaption() const;

    int type = 0;
    int state = 0;
    int colour = 255;
    int transparent = 0;
    int text_size = 2;
    const Bitmap* bitmap = nullptr;  // not owned

  private:
    void DrawPlain();
    void Repaint() { Invalidate(); }
};

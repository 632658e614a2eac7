#pragma once
// ColorBox: a colour swatch; an editable one opens the palette picker when pressed.
#include "ui/components/component.h"

class ColorBox : public Component {
  public:
    ColorBox();
    ColorBox(Window* window, int left, int top, int colour, int code, int height, int editable);
    // Width 6 cells; focusable only when editable.
    void Init(Window* window, int left, int top, int colour, int code, int height, int editable);

    // The picker: OK returns the box's code with the chosen colour (raw index + 256); Cancel
    // restores the colour and returns -1.
    int Press(int x, int y, int key) override;
    void Draw() override;

    void SetColor(int value);
    int GetColor() const { return colour; }

    int colour = 0;
    int editable = 0;
};

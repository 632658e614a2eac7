#pragma once
// CheckBox: a box with a check mark and a caption; a press flips it and reports at once.
#include "ui/components/component.h"

class CheckBox : public Component {
  public:
    CheckBox();
    CheckBox(Window* window, int left, int top, int width, const char* caption, int code, int hotkey);
    // Height 3 cells, state 0, colour 255.
    void Init(Window* window, int left, int top, int width, const char* caption, int code, int hotkey);

    int Press(int x, int y, int key) override;
    void Draw() override;
    int StateValue() const override { return state; }

    // Repaints the box when the state changed.
    void SetState(int value);
    int GetState() const { return state; }
    // Keeps the low byte; the box is always painted in white.
    void SetColor(int value);
    int GetColor() const { return colour; }

    int colour = 255;
    int state = 0;
};

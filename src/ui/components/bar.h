#pragma once
// Bar: a value bar (value of a maximum), with an optional caption above it.
#include "ui/components/component.h"

class Bar : public Component {
  public:
    Bar();
    Bar(Window* window, int left, int top, int width, int colour, const char* caption, int maximum, int code);
    // Height 5 cells with a caption, else 3; value 0.
    void Init(Window* window, int left, int top, int width, int colour, const char* caption, int maximum,
              int code);

    void Draw() override;
    void SetValue(int value);
    int GetValue() const { return value; }
    // Filled pixels of an inner width: 0 when the maximum is 0.
    int FilledLength(int inner_width) const;

    int colour = 0;
    int value = 0;
    int maximum = 0;
};

#pragma once
// Bevel: a decorative raised or sunken frame.
#include "ui/components/component.h"

class Bevel : public Component {
  public:
    Bevel();
    Bevel(Window* window, int left, int top, int width, int height, int down, int depth);
    void Init(Window* window, int left, int top, int width, int height, int down, int depth);

    void Draw() override;

    int down = 0;
    int depth = 1;
};

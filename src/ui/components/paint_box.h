#pragma once
// PaintBox: a bare area painted and operated by the creator's callbacks (each may be empty).
#include <functional>

#include "ui/components/component.h"

class PaintBox : public Component {
  public:
    using Painter = std::function<void(int x1, int y1, PaintBox& box)>;
    using PointerHandler = std::function<void(int x, int y)>;

    PaintBox();
    PaintBox(Window* window, int left, int top, int width, int height, Painter painter, PointerHandler press,
             PointerHandler drag, PointerHandler release);
    void Init(Window* window, int left, int top, int width, int height, Painter painter, PointerHandler press,
              PointerHandler drag, PointerHandler release);

    // Press, then a drag call on every check while held (about every 25 ms), then release with the
    // last position; -1 without any handler, else 0.
    int Press(int x, int y, int key) override;
    void Draw() override;

    Painter painter;
    PointerHandler on_press;
    PointerHandler on_drag;
    PointerHandler on_release;
};

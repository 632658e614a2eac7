#pragma once
// DrawPanel: a framed area whose content a callback paints; dragging scrolls it vertically.
#include <functional>

#include "ui/components/component.h"

class DrawPanel : public Component {
  public:
    // painter(scroll, x, y, width, height) paints the content scrolled by scroll pixels.
    using Painter = std::function<void(int scroll, int x, int y, int width, int height)>;

    DrawPanel(Window* window, int left, int top, int width, int height, int content_height, int code,
              Painter painter);

    int Press(int x, int y, int key) override;
    void Draw() override;
    bool OpaqueRect(CellRect& rect) const override;

    // Pulls the scroll back to the new maximum when it lies beyond it.
    void SetContentHeight(int value);
    // Clamped to 0 .. MaxScroll; repaints when it changed.
    void SetScroll(int value);
    // content height - (y2 - y1) + 8, not below 0.
    int MaxScroll() const;

    int scroll = 0;
    int content_height = 0;
    Painter painter;
    int last_x = 0;
    int last_content_y = 0;
};

#pragma once
// Label: static text, sized from its text or wrapped into a bound box of cells.
#include <vector>

#include "foundation/text/string.h"
#include "ui/components/component.h"

class Label : public Component {
  public:
    Label();
    Label(Window* window, int left, int top, const char* text, int size, int colour, int direction,
          int char_width);
    // Colour -1 or 255 becomes the skin's label colour; direction has no effect.
    void Init(Window* window, int left, int top, const char* text, int size, int colour, int direction,
              int char_width);

    void Draw() override;

    // Nothing when equal; otherwise repaints the old area, replaces the text and lays out again.
    void SetCaption(const char* value) override;
    const char* GetCaption() const { return has_text ? text.Data() : caption; }
    // Width and height in cells (0 none); align bits 1 centre x, 2 right, 4 centre y, 8 bottom.
    void SetBoundBox(int box_width, int box_height, int box_align);
    void SetColor(int value);
    const std::vector<String>& Lines() const { return lines; }

    int colour = 255;
    int size = 2;
    int char_width = 0;
    String text;
    bool has_text = false;
    std::vector<String> lines;
    int box_width = 0;
    int box_height = 0;
    int align = 0;

  private:
    void Layout();
};

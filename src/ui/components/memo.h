#pragma once
// Memo: multi-line text, shown and edited. Lines are separated by line feeds, and inline control
// bytes change the size (14..21) and colour (22..29) of the text after them. A read-only memo is a
// text view scrolled by pressing its upper or lower half; an editable one runs the editing loop
// that Edit uses, with Enter for a new line. The memo owns its text and line records.
#include <string>
#include <vector>

#include "foundation/text/string.h"
#include "ui/components/component.h"
#include "ui/components/memo_text.h"

class Memo : public Component {
  public:
    static constexpr int kInitialCapacity = 1024;
    static constexpr int kClearedCapacity = 256;

    // A detached memo for a later Init.
    Memo();
    Memo(Window* window, int left, int top, int width, int height, const char* caption, int code);
    void Init(Window* window, int left, int top, int width, int height, const char* caption, int code);

    int Press(int x, int y, int key) override;
    void Draw() override;
    bool OpaqueRect(CellRect& rect) const override;
    bool ScrollsByKeys() const override { return read_only; }

    // Replaces the text (CR LF pairs become a blank and a line feed, a lone CR a line feed).
    void SetText(const char* text);
    const std::string& GetText() const { return text; }
    // Empties the text and resets both scrolls.
    void Clear();
    // Font size and colour number at the start of every line.
    void SetDefaults(int size, int colour);
    void SetReadOnly(bool state) { read_only = state; }
    bool IsReadOnly() const { return read_only; }
    // Inserts at the caret (the start when there is none), growing the text's room first.
    void InsertText(const char* text);

    // The text offset under a screen point.
    int PositionFromPoint(int x, int y) const;
    // Where the caret of an offset is drawn.
    struct Caret {
        int line = 0;
        int column = 0;
        int x = 0;
        int y = 0;
    };
    Caret CaretPosition(int offset) const;
    void ScrollToCaret();
    // Width of count bytes of a line from its start, in the sizes its control bytes set.
    int TextWidth(const MemoLine& line, int count) const;
    const std::vector<MemoLine>& Lines() const { return lines; }

    std::string text;
    int capacity = 0;  // the most bytes the text may take, its terminator included
    std::vector<MemoLine> lines;
    int vertical_scroll = 0;
    int horizontal_scroll = 0;
    int size = 2;
    int colour = 0;
    bool read_only = false;
    int selection_start = -1;
    int selection_length = 0;
    int cursor = -1;

  private:
    void BuildLines();
    int TextTop() const;
    int ScrollView(int y, int key);
    int EditLoop(int x, int y, int key);
    void Repaint() { Invalidate(); }
};

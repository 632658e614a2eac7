#pragma once
// The line-editing routine that Edit and Memo share: one key applied to a text with its caret and
// selection. Positions are byte offsets; lines are separated by line feeds.
#include <functional>
#include <string>

// The text being edited. cursor is the caret; selection_start is -1 without a selection, and
// selection_length is signed (negative when the selection extends left of its start).
struct TextEditState {
    std::string text;
    int cursor = 0;
    int selection_start = -1;
    int selection_length = 0;

    bool HasSelection() const { return selection_start >= 0 && selection_length != 0; }
    void ClearSelection() {
        selection_start = -1;
        selection_length = 0;
    }
};

struct TextKeyRules {
    // The most characters the text may hold.
    int max_length = 511;
    // Memo rules: Enter inserts a line feed; Ctrl and Alt with the digit keys 1..8 insert the
    // memo's colour (22..29) and size (14..21) control characters.
    bool memo = false;
    // A password field never puts its text on the clipboard.
    bool password = false;
    // Lines moved by PgUp and PgDn.
    int page_lines = 2;
    // Which typed characters the field takes; empty takes every character.
    std::function<bool(unsigned char)> accepts;
};

// Applies key (key number with the Shift, Alt and Ctrl bits) and its character to the state:
// selecting with Shift, moving by character, word, line and page, deleting, the clipboard keys and
// inserting typed characters. A key that means nothing here changes nothing.
void EditTextKey(TextEditState& state, int character, int key, const TextKeyRules& rules);

// Line and column of an offset, and back (the column cut to the line's length).
struct TextLinePosition {
    int line = 0;
    int column = 0;
};
TextLinePosition LinePositionOf(const std::string& text, int offset);
int OffsetOfLinePosition(const std::string& text, TextLinePosition position);

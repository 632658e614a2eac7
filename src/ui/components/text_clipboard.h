#pragma once
// The clipboard that edit fields and memos copy to and paste from. By default it is a text kept in
// this process; the window layer connects the screen's own clipboard (another program's selection
// under X11) through SetTextClipboard.
#include <functional>

#include "foundation/text/string.h"

struct TextClipboard {
    std::function<void(const String& text)> put;
    std::function<String()> get;
};
// An empty member falls back to the text kept in this process.
void SetTextClipboard(TextClipboard clipboard);

void SetClipboardText(const String& text);
String GetClipboardText();

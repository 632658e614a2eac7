/*
 * Sends copy and paste through the connected functions, each direction by itself: with only put
 * connected, a paste still reads the kept text.
 */
#include "ui/components/text_clipboard.h"

#include <utility>

namespace {
TextClipboard& Link() {
    static TextClipboard link;
    return link;
}
String& KeptText() {
    static String text;
    return text;
}
}  // namespace

void SetTextClipboard(TextClipboard clipboard) { Link() = std::move(clipboard); }

void SetClipboardText(const String& text) {
    if (Link().put) {
        Link().put(text);
        return;
    }
    KeptText() = text;
}

String GetClipboardText() { return Link().get ? Link().get() : KeptText(); }

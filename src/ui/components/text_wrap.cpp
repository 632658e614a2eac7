/*
 * Builds each line by adding one character at a time and measuring the whole prefix, until a
 * forced break, the end or the width stops it. An empty text gives one empty line, and a break at
 * the very end adds none.
 */
#include "ui/components/text_wrap.h"

#include "ui/components/component_text.h"

std::vector<String> WrapTextLines(const char* text, int width, int font) {
    std::vector<String> lines;
    const char* at = text;
    for (;;) {
        String line;
        // Stays null unless the width ended the line, which tells the two ways out of the inner
        // loop apart.
        const char* resume = nullptr;
        int length = 0;
        while (at[length] != '\0' && at[length] != '\n' && at[length] != '|') {
            ++length;
            line = String::FromBytes(at, length);
            if (TextWidth(font, line.Data()) < width) continue;
            // The line reached the width: break at the last blank after its first character.
            int blank = length - 1;
            while (blank >= 1 && static_cast<unsigned char>(at[blank]) > ' ') --blank;
            if (blank >= 1) {
                line = String::FromBytes(at, blank);
                resume = at + blank + 1;
            } else if (length > 1) {
                line = String::FromBytes(at, length - 1);
                resume = at + length - 1;
            } else {
                resume = at + 1;
            }
            break;
        }
        if (resume == nullptr) {
            line = String::FromBytes(at, length);
            resume = at + length;
            if (*resume == '\n' || *resume == '|') ++resume;
        }
        lines.push_back(line);
        at = resume;
        if (*at == '\0') break;
    }
    return lines;
}

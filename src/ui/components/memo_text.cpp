/*
 * Turns outside text into the memo's form, cuts it into line records and maps colour numbers to
 * palette entries, all without touching the screen.
 */
#include "ui/components/memo_text.h"

#include <algorithm>

namespace {
constexpr int kMemoColours[kMemoControlCount] = {0, 3, 18, 21, 108, 111, 126, 129};
}

int MemoPaletteColour(int colour_number) {
    return kMemoColours[std::clamp(colour_number, 0, kMemoControlCount - 1)];
}

std::string NormalizeMemoText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\n') {
            // Only the CR is replaced here; the line feed is copied on the next pass, so "a\r\nb"
            // becomes "a \nb" and offsets do not shift.
            out += ' ';
        } else {
            out += '\n';
        }
    }
    return out;
}

std::vector<MemoLine> BuildMemoLines(const std::string& text, int size,
                                     const std::function<int(int size)>& height_of) {
    std::vector<MemoLine> lines;
    int start = 0;
    int n = static_cast<int>(text.size());
    while (true) {
        int end = start;
        int tallest = height_of(size);
        for (; end < n && text[end] != '\n'; ++end) {
            auto c = static_cast<unsigned char>(text[end]);
            if (IsMemoSizeControl(c)) tallest = std::max(tallest, height_of(c - kMemoFirstSize));
        }
        lines.push_back({start, end - start, tallest});
        // The test follows the push, so "ab\n" gives two records, the second empty at offset 3,
        // where a caret can stand.
        if (end >= n) break;
        start = end + 1;
    }
    return lines;
}

#pragma once
// The text rules of Memo: the inline control bytes, the line records and the text taken from
// outside. Kept apart from drawing so that they are measured and tested without a screen.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Inline control bytes: 14..21 set the font size 0..7 of the text that follows, 22..29 its colour
// number 0..7. They take no room of their own.
inline constexpr unsigned char kMemoFirstSize = 14;
inline constexpr unsigned char kMemoFirstColour = 22;
inline constexpr int kMemoControlCount = 8;

inline bool IsMemoSizeControl(unsigned char c) {
    return c >= kMemoFirstSize && c < kMemoFirstSize + kMemoControlCount;
}
inline bool IsMemoColourControl(unsigned char c) {
    return c >= kMemoFirstColour && c < kMemoFirstColour + kMemoControlCount;
}
// Palette colour of a colour number, clamped to 0..7.
int MemoPaletteColour(int colour_number);

// One line of the text: the offset of its first byte, its length up to the line feed, and its
// height in pixels.
struct MemoLine {
    int start = 0;
    int length = 0;
    int height = 0;
};

// A text from outside as the memo keeps it: a CR LF pair becomes a blank and the line feed, a lone
// CR a line feed.
std::string NormalizeMemoText(std::string_view text);

// Cuts the text at every line feed (an empty text is one empty line). A line is as high as the
// tallest font size it uses, starting from size; height_of gives the height of a size in pixels.
std::vector<MemoLine> BuildMemoLines(const std::string& text, int size,
                                     const std::function<int(int size)>& height_of);

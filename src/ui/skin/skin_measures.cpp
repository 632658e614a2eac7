/*
 * Turns the text and numbers of a skin file into colours, pixel measures and repeatable tile
 * choices. A width picked by ChooseVariantWidth can go to DesignScale, whose SkinScale then
 * converts each measure through RoundedQuotient. Nothing is kept between calls except the state
 * inside a FrameRandom object.
 */
#include "ui/skin/skin_measures.h"

#include <charconv>
#include <cstdlib>

#include "ui/screen/screen_geometry.h"

namespace {

// Reads two characters without checking the length, so the caller must ensure they exist, as the
// size test in ParseSkinColour does.
int HexPair(std::string_view text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + 2, value, 16);
    return error == std::errc() && end == text.data() + 2 ? value : -1;
}

// Division truncates towards zero, so negative values are rounded as positives and negated: 15 /
// 10 gives 2 and -15 / 10 gives -2. A denominator of zero or less leaves the value unscaled.
int64_t RoundedQuotient(int64_t numerator, int64_t denominator) {
    if (denominator <= 0) return numerator;
    int64_t half = denominator / 2;
    return numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator);
}

}  // namespace

int ParseSkinColour(std::string_view text) {
    int value = std::atoi(std::string(text).c_str());
    if (value != 0) return value;
    if (text.size() >= 7 && text[0] == '#') {
        int h1 = HexPair(text.substr(1)), h2 = HexPair(text.substr(3)), h3 = HexPair(text.substr(5));
        // "#102030" becomes 0x302010.
        if (h1 >= 0 && h2 >= 0 && h3 >= 0) return h3 * 65536 + h2 * 256 + h1;
    }
    return -1;
}

int ChooseVariantWidth(int screen_width, int screen_height,
                       const std::function<bool(int width)>& has_variant) {
    int d = screen_width == 1360 ? 920 : std::max(screen_width, screen_height);
    int best = 0, best_score = 0;
    for (const DisplayMode& mode : kDisplayModes) {
        if (!has_variant(mode.width)) continue;
        // For a 1024 x 768 screen, width 800 scores 10224 and 1280 scores 256, so the larger
        // variant wins although it is farther away.
        int score = std::abs(mode.width - d) + (mode.width < d ? 10000 : 0);
        if (best == 0 || score < best_score) {
            best = mode.width;
            best_score = score;
        }
    }
    return best;
}

int SkinScale::X(int value) const {
    return static_cast<int>(RoundedQuotient(int64_t{value} * cell_width, design_width));
}

int SkinScale::Y(int value) const {
    return static_cast<int>(RoundedQuotient(int64_t{value} * cell_height, design_height));
}

SkinScale DesignScale(int mode_width, int cell_width, int cell_height) {
    int width = 800, height = 600;
    for (const DisplayMode& mode : kDisplayModes)
        if (mode.width == mode_width) {
            width = mode.width;
            height = mode.height;
            break;
        }
    // Whole division: 1024 x 768 gives cells of 12 x 12.
    return SkinScale{width / 80, height / 60, cell_width, cell_height};
}

FrameRandom::FrameRandom(int x, int y)
    : state_(static_cast<uint32_t>(x) * 1664525u + static_cast<uint32_t>(y) * 1013904223u) {
    for (int i = 0; i < 3; ++i) Next();
}

uint32_t FrameRandom::Next() {
    uint32_t s = state_;
    s = ((s << 12) & 0xFFFFE000u) ^ (((s << 13) ^ s) >> 19);
    state_ = s;
    // Folds all four state bytes into the low byte of the result.
    return (s >> 8) ^ (s >> 16) ^ s ^ (s >> 24);
}

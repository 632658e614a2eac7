// Rectangles, lines, shades, patterns and the focus frame.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/time/clocks.h"
#include "ui/graphics/bitmap.h"
#include "ui/graphics/graphics_environment.h"

namespace {

std::array<uint8_t, 256> ShadeLookup(int percentage) {
    std::array<uint8_t, 256> lut{};
    for (int c = 0; c < 256; ++c) lut[c] = static_cast<uint8_t>(ShadeComponent(c, percentage));
    return lut;
}

}  // namespace

void Bitmap::FillRect(int x1, int y1, int x2, int y2, int colour) {
    if (!pixels_ || !ClipRect(x1, y1, x2, y2)) return;
    size_t columns = static_cast<size_t>(x2 - x1 + 1);
    size_t offset = static_cast<size_t>(x1) * depth_;
    if (depth_ == 1) {
        for (int y = y1; y <= y2; ++y) std::memset(Row(y) + offset, colour & 0xFF, columns);
        return;
    }
    // One row of the colour is prepared once and copied into every row.
    std::vector<uint8_t> row(columns * depth_);
    for (size_t i = 0; i < columns; ++i) WritePixel(row.data() + i * depth_, colour);
    for (int y = y1; y <= y2; ++y) std::memcpy(Row(y) + offset, row.data(), row.size());
}

void Bitmap::Rect(int x1, int y1, int x2, int y2, int colour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    LineH(x1, x2, y1, colour);
    if (y2 == y1) return;
    LineH(x1, x2, y2, colour);
    if (y2 == y1 + 1) return;
    LineV(x1, y1 + 1, y2 - 1, colour);
    if (x2 != x1) LineV(x2, y1 + 1, y2 - 1, colour);
}

void Bitmap::Line(int x1, int y1, int x2, int y2, int colour) {
    int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    if (dx >= dy) {
        if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
        int step = y2 >= y1 ? 1 : -1, error = dx / 2, y = y1;
        for (int x = x1; x <= x2; ++x) {
            Plot(x, y, colour);
            error -= dy;
            if (error < 0) y += step, error += dx;
        }
    } else {
        if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
        int step = x2 >= x1 ? 1 : -1, error = dy / 2, x = x1;
        for (int y = y1; y <= y2; ++y) {
            Plot(x, y, colour);
            error -= dx;
            if (error < 0) x += step, error += dy;
        }
    }
}

void Bitmap::FillRectShade(int x1, int y1, int x2, int y2, int percentage) {
    if (percentage == 0 || !pixels_ || !ClipRect(x1, y1, x2, y2)) return;
    size_t columns = static_cast<size_t>(x2 - x1 + 1);
    if (depth_ == 1) {
        int level = ShadeLevel(percentage);
        for (int y = y1; y <= y2; ++y) {
            uint8_t* p = Row(y) + x1;
            for (size_t i = 0; i < columns; ++i) p[i] = ShadeTable(level, p[i]);
        }
        return;
    }
    if (depth_ == 2) {
        auto lut = ShadeLookup(percentage);
        for (int y = y1; y <= y2; ++y) {
            uint8_t* p = Row(y) + static_cast<size_t>(x1) * 2;
            for (size_t i = 0; i < columns; ++i, p += 2) {
                unsigned v = p[0] | p[1] << 8;
                if (percentage == -64)
                    v = v >> 1 & 0x7BEF;
                else if (percentage == -96)
                    v = v >> 2 & 0x39E7;
                else {
                    unsigned r = lut[(v >> 11) * 8] >> 3, g = lut[(v >> 5 & 63) * 4] >> 2,
                             b = lut[(v & 31) * 8] >> 3;
                    v = r << 11 | g << 5 | b;
                }
                p[0] = static_cast<uint8_t>(v);
                p[1] = static_cast<uint8_t>(v >> 8);
            }
        }
        return;
    }
    auto lut = ShadeLookup(percentage);
    for (int y = y1; y <= y2; ++y) {
        uint8_t* p = Row(y) + static_cast<size_t>(x1) * depth_;
        for (size_t i = 0; i < columns; ++i, p += depth_)
            p[0] = lut[p[0]], p[1] = lut[p[1]], p[2] = lut[p[2]];
    }
}

void Bitmap::RectShade(int x1, int y1, int x2, int y2, int percentage) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    FillRectShade(x1, y1, x2, y1, percentage);
    if (y2 == y1) return;
    FillRectShade(x1, y2, x2, y2, percentage);
    if (y2 == y1 + 1) return;
    FillRectShade(x1, y1 + 1, x1, y2 - 1, percentage);
    if (x2 != x1) FillRectShade(x2, y1 + 1, x2, y2 - 1, percentage);
}

void Bitmap::BlendRect(int x1, int y1, int x2, int y2, uint32_t rgb) {
    if (!pixels_ || !ClipRect(x1, y1, x2, y2)) return;
    size_t columns = static_cast<size_t>(x2 - x1 + 1);
    if (depth_ == 1) {
        for (int y = y1; y <= y2; ++y) {
            uint8_t* p = Row(y) + x1;
            for (size_t i = 0; i < columns; ++i) p[i] = ShadeTable(4, p[i]);
        }
        return;
    }
    uint8_t red = rgb >> 16 & 0xFF, green = rgb >> 8 & 0xFF, blue = rgb & 0xFF;
    unsigned half565 = ((red << 8 & 0xF800) | (green << 3 & 0x07E0) | (blue >> 3)) >> 1 & 0x7BEF;
    for (int y = y1; y <= y2; ++y) {
        uint8_t* p = Row(y) + static_cast<size_t>(x1) * depth_;
        for (size_t i = 0; i < columns; ++i, p += depth_) {
            if (depth_ == 2) {
                unsigned v = ((p[0] | p[1] << 8) >> 1 & 0x7BEF) + half565;
                p[0] = static_cast<uint8_t>(v);
                p[1] = static_cast<uint8_t>(v >> 8);
            } else {
                p[0] = static_cast<uint8_t>((p[0] >> 1) + (blue >> 1));
                p[1] = static_cast<uint8_t>((p[1] >> 1) + (green >> 1));
                p[2] = static_cast<uint8_t>((p[2] >> 1) + (red >> 1));
            }
        }
    }
}

void Bitmap::PatternRect(int x1, int y1, int x2, int y2, const uint8_t pattern[8], int colour1, int colour2) {
    if (!pixels_ || !ClipRect(x1, y1, x2, y2)) return;
    for (int y = y1; y <= y2; ++y) {
        uint8_t bits = pattern[y & 7];
        uint8_t* p = Row(y) + static_cast<size_t>(x1) * depth_;
        for (int x = x1; x <= x2; ++x, p += depth_) {
            int colour = bits >> (7 - (x & 7)) & 1 ? colour1 : colour2;
            if (colour >= 0) WritePixel(p, colour);
        }
    }
}

void Bitmap::FocusRect(int x1, int y1, int x2, int y2) {
    const GraphicsEnvironment& environment = Graphics();
    if (environment.onscreen_keyboard || environment.display_mode == 2) return;
    uint8_t pattern[8];
    for (int i = 0; i < 8; ++i) {
        if (environment.animated_focus) {
            int shift = static_cast<int>((CurrentTicks / 5) & 3) * 2 - i + 7;
            pattern[i] = static_cast<uint8_t>(0xF0F0F0u >> shift);
        } else {
            pattern[i] = i & 1 ? 0x55 : 0xAA;
        }
    }
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    PatternRect(x1, y1, x2, y1, pattern, kBlack, kWhite);
    PatternRect(x1, y1, x1, y2, pattern, kBlack, kWhite);
    PatternRect(x1, y2, x2, y2, pattern, kBlack, kWhite);
    PatternRect(x2, y1, x2, y2, pattern, kBlack, kWhite);
}

void Bitmap::FillRectColorValue(int x1, int y1, int x2, int y2, int value) {
    FillRect(x1, y1, x2, y2, value < 0 ? 86 : CubeColorIndex(value));
}

void Bitmap::FillBackgroundPatch(int x1, int y1, int x2, int y2, int seed) {
    // The seed and the two draws keep the random sequence that textured backgrounds rely on.
    std::srand(static_cast<unsigned>(seed));
    (void)std::rand();
    (void)std::rand();
    int colour = CubeColorIndex(Graphics().background_colour);
    FillRect(x1, y1, x2, y2, colour < 0 ? 86 : colour);
}

void Bitmap::Panel(int x1, int y1, int x2, int y2, int fill, bool reversed) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    static constexpr int kLight[2][4] = {{86, 129, 215, 129}, {129, 129, 86, 0}};
    static constexpr int kDark[2][4] = {{0, 86, 129, 129}, {129, 215, 129, 86}};
    for (int i = 0; i < 4; ++i) {
        int a = x1 + i, b = y1 + i, c = x2 - i, d = y2 - i;
        LineH(a, c, b, kLight[reversed][i]);
        LineV(a, b, d, kLight[reversed][i]);
        LineH(a + 1, c, d, kDark[reversed][i]);
        LineV(c, b + 1, d, kDark[reversed][i]);
    }
    if (fill != -1) FillRect(x1 + 4, y1 + 4, x2 - 4, y2 - 4, fill);
}

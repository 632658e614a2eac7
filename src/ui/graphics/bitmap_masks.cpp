// Drawing through 8-bit coverage masks (0 paints, 255 leaves the destination) and splitting alpha.
#include <algorithm>
#include <cstdlib>

#include "ui/graphics/bitmap.h"

namespace {

// The visible part of a w x h rectangle placed at (x, y) on the target, with the offset into it.
struct Placement {
    int x1, y1, x2, y2, offset_x, offset_y;
};

bool Place(const Bitmap& target, int x, int y, int width, int height, Placement& place) {
    if (width <= 0 || height <= 0) return false;
    int x1 = x, y1 = y, x2 = x + width - 1, y2 = y + height - 1;
    if (!target.ClipRect(x1, y1, x2, y2)) return false;
    place = {x1, y1, x2, y2, x1 - x, y1 - y};
    return true;
}

unsigned Blend565(unsigned d, unsigned c, unsigned m) {
    unsigned r = ((d >> 11) * m + (c >> 11) * (256 - m)) / 256;
    unsigned g = ((d >> 5 & 63) * m + (c >> 5 & 63) * (256 - m)) / 256;
    unsigned b = ((d & 31) * m + (c & 31) * (256 - m)) / 256;
    return r << 11 | g << 5 | b;
}

unsigned Load16(const uint8_t* p) { return p[0] | p[1] << 8; }
void Store16(uint8_t* p, unsigned v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// A mask value m over destination d with colour c at depth 2.
unsigned Mask565(unsigned d, unsigned c, unsigned m) {
    if (m == 0) return c;
    if (m == 255) return d;
    if (m == 128) return ((d & 0xF7DF) + (c & 0xF7DF)) >> 1;
    return Blend565(d, c, m);
}

}  // namespace

void Bitmap::DrawMask(int x, int y, const Bitmap& mask, int colour) {
    Placement place;
    if (!pixels_ || !mask.pixels_ || mask.depth_ != 1 ||
        !Place(*this, x, y, mask.width_, mask.height_, place))
        return;
    uint16_t c16 = Palette16(colour);
    Rgb c = PaletteRgb(colour);
    for (int ty = place.y1; ty <= place.y2; ++ty) {
        const uint8_t* m = mask.Pixels() + static_cast<size_t>(ty - place.y1 + place.offset_y) * mask.width_ +
                           place.offset_x;
        uint8_t* d = Row(ty) + static_cast<size_t>(place.x1) * depth_;
        for (int tx = place.x1; tx <= place.x2; ++tx, ++m, d += depth_) {
            unsigned v = *m;
            if (v == 255) continue;
            switch (depth_) {
                case 1:
                    if (v < 128) *d = static_cast<uint8_t>(colour);
                    break;
                case 2:
                    Store16(d, Mask565(Load16(d), c16, v));
                    break;
                case 3:
                    d[0] = static_cast<uint8_t>((c.blue * (255 - v) + d[0] * v) / 255);
                    d[1] = static_cast<uint8_t>((c.green * (255 - v) + d[1] * v) / 255);
                    d[2] = static_cast<uint8_t>((c.red * (255 - v) + d[2] * v) / 255);
                    break;
                default:
                    d[0] = static_cast<uint8_t>((d[0] * v + c.blue * (255 - v)) >> 8);
                    d[1] = static_cast<uint8_t>((d[1] * v + c.green * (255 - v)) >> 8);
                    d[2] = static_cast<uint8_t>((d[2] * v + c.red * (255 - v)) >> 8);
                    break;
            }
        }
    }
}

void Bitmap::DrawMaskShade(int x, int y, const Bitmap& mask, int percentage) {
    Placement place;
    if (!pixels_ || !mask.pixels_ || mask.depth_ != 1 ||
        !Place(*this, x, y, mask.width_, mask.height_, place))
        return;
    auto shade = [](int c, int h) {
        int k = h >> 8;
        if (k < 0) return c * (k + 128) / 128;
        return std::min(255, c + (h >> 9));
    };
    for (int ty = place.y1; ty <= place.y2; ++ty) {
        const uint8_t* m = mask.Pixels() + static_cast<size_t>(ty - place.y1 + place.offset_y) * mask.width_ +
                           place.offset_x;
        uint8_t* d = Row(ty) + static_cast<size_t>(place.x1) * depth_;
        for (int tx = place.x1; tx <= place.x2; ++tx, ++m, d += depth_) {
            int v = *m;
            if (v == 255) continue;
            int h = (255 - v) * percentage;
            switch (depth_) {
                case 1: {
                    int level = std::clamp((((percentage * (255 - v)) >> 8) * 15 + 1500) / 200, 0, 15);
                    *d = ShadeTable(level, *d);
                    break;
                }
                case 2: {
                    unsigned p = Load16(d);
                    int r = shade((p >> 11) * 8, h) >> 3, g = shade((p >> 5 & 63) * 4, h) >> 2,
                        b = shade((p & 31) * 8, h) >> 3;
                    Store16(d, static_cast<unsigned>(r << 11 | g << 5 | b));
                    break;
                }
                default:
                    for (int i = 0; i < 3; ++i) d[i] = static_cast<uint8_t>(shade(d[i], h));
                    break;
            }
        }
    }
}

void Bitmap::DrawMaskColour(int x, int y, const Bitmap& mask, int colour) {
    if (colour < 0)
        DrawMaskShade(x, y, mask, colour + 256);
    else
        DrawMask(x, y, mask, colour);
}

void Bitmap::BlitMasked(int dest_x, int dest_y, const Bitmap& source, const Bitmap& mask, int src_x,
                        int src_y, int width, int height) {
    if (depth_ != source.depth_ || !pixels_ || !source.pixels_ || !mask.pixels_ || mask.depth_ != 1 ||
        mask.width_ != source.width_ || mask.height_ != source.height_)
        return;
    if (src_x < 0) dest_x -= src_x, width += src_x, src_x = 0;
    if (src_y < 0) dest_y -= src_y, height += src_y, src_y = 0;
    width = std::min(width, source.width_ - src_x);
    height = std::min(height, source.height_ - src_y);
    Placement place;
    if (!Place(*this, dest_x, dest_y, width, height, place)) return;
    for (int ty = place.y1; ty <= place.y2; ++ty) {
        int sy = src_y + place.offset_y + ty - place.y1;
        int sx = src_x + place.offset_x;
        const uint8_t* m = mask.Pixels() + static_cast<size_t>(sy) * mask.width_ + sx;
        const uint8_t* s = source.Pixels() + (static_cast<size_t>(sy) * source.width_ + sx) * depth_;
        uint8_t* d = Row(ty) + static_cast<size_t>(place.x1) * depth_;
        for (int tx = place.x1; tx <= place.x2; ++tx, ++m, s += depth_, d += depth_) {
            unsigned v = *m;
            if (v == 255) continue;
            switch (depth_) {
                case 1:
                    if (v < 128) *d = *s;
                    break;
                case 2:
                    Store16(d, Mask565(Load16(d), Load16(s), v));
                    break;
                default:
                    for (int i = 0; i < 3; ++i)
                        d[i] = static_cast<uint8_t>((d[i] * v + s[i] * (255 - v)) / 255);
                    break;
            }
        }
    }
}

void Bitmap::SplitAlpha(Bitmap& on_black, Bitmap& on_white) {
    if (on_black.depth_ != 3 || on_white.depth_ != 3 || on_black.width_ != on_white.width_ ||
        on_black.height_ != on_white.height_ || !on_black.pixels_ || !on_white.pixels_)
        return;
    size_t count = static_cast<size_t>(on_black.width_) * on_black.height_;
    Bitmap mask(on_black.width_, on_black.height_, 1);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* b = on_black.pixels_ + i * 3;
        const uint8_t* w = on_white.pixels_ + i * 3;
        int sum = 0;
        for (int k = 0; k < 3; ++k) {
            int c = std::abs(w[k] - b[k]);
            sum += c;
            b[k] = c == 255 ? 0 : static_cast<uint8_t>(std::min(255, b[k] * 255 / (255 - c)));
        }
        mask.pixels_[i] = static_cast<uint8_t>(sum / 3);
    }
    mask.row_origin_ = on_white.row_origin_;
    mask.ResetClip();
    on_white = std::move(mask);
}

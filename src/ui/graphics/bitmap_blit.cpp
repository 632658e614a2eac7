// Copies between bitmaps: plain and combining blits, turned copies and stretching.
#include <algorithm>
#include <cstring>

#include "ui/graphics/bitmap.h"

namespace {

bool IsKey(const uint8_t* p, int depth) {
    switch (depth) {
        case 1:
            return *p == kTransparentKey;
        case 2:
            return (p[0] | p[1] << 8) == 0xF81F;
        default:
            return p[0] == 0xFF && p[1] == 0x00 && p[2] == 0xFF;
    }
}

}  // namespace

void Bitmap::Blit(int dest_x, int dest_y, const Bitmap& source, int src_x, int src_y, int width, int height,
                  BlitMode mode) {
    if (depth_ != source.depth_ || !pixels_ || !source.pixels_) return;
    // The source rectangle is cut on all four sides, so callers may pass any position.
    if (src_x < 0) dest_x -= src_x, width += src_x, src_x = 0;
    if (src_y < source.row_origin_) {
        int cut = source.row_origin_ - src_y;
        dest_y += cut, height -= cut, src_y = source.row_origin_;
    }
    width = std::min(width, source.width_ - src_x);
    height = std::min(height, source.row_origin_ + source.height_ - src_y);
    if (width <= 0 || height <= 0) return;
    int x1 = dest_x, y1 = dest_y, x2 = dest_x + width - 1, y2 = dest_y + height - 1;
    if (!ClipRect(x1, y1, x2, y2)) return;
    src_x += x1 - dest_x;
    src_y += y1 - dest_y;
    size_t bytes = static_cast<size_t>(x2 - x1 + 1) * depth_;
    const uint8_t* blend = BlendTable();
    for (int y = y1; y <= y2; ++y) {
        uint8_t* d = Row(y) + static_cast<size_t>(x1) * depth_;
        const uint8_t* s = source.Row(src_y + y - y1) + static_cast<size_t>(src_x) * depth_;
        switch (mode) {
            case BlitMode::Copy:
                std::memmove(d, s, bytes);
                break;
            case BlitMode::And:
                for (size_t i = 0; i < bytes; ++i) d[i] &= s[i];
                break;
            case BlitMode::Blend:
            case BlitMode::AddSaturate:
                if (depth_ == 1) {
                    if (blend) {
                        for (size_t i = 0; i < bytes; ++i) d[i] = blend[s[i] * 256 + d[i]];
                    }
                } else if (mode == BlitMode::Blend) {
                    for (size_t i = 0; i < bytes; ++i) d[i] |= s[i];
                } else if (depth_ == 2) {
                    for (size_t i = 0; i < bytes; i += 2) {
                        unsigned a = d[i] | d[i + 1] << 8, b = s[i] | s[i + 1] << 8;
                        unsigned sum = (a & 0xF7DF) + (b & 0xF7DF);
                        unsigned v = sum & 0xFFFF;
                        if (sum & 0x10000) v |= 0xF800;
                        if (sum & 0x0800) v |= 0x07E0;
                        if (sum & 0x0020) v |= 0x001F;
                        d[i] = static_cast<uint8_t>(v);
                        d[i + 1] = static_cast<uint8_t>(v >> 8);
                    }
                } else {
                    for (size_t i = 0; i < bytes; ++i)
                        d[i] = static_cast<uint8_t>(std::min(255, d[i] + s[i]));
                }
                break;
            case BlitMode::KeyColour:
                for (size_t i = 0; i < bytes; i += depth_) {
                    if (IsKey(s + i, depth_)) continue;
                    std::memcpy(d + i, s + i, depth_ == 4 ? 3 : depth_);
                }
                break;
            default:
                return;
        }
    }
}

void Bitmap::RotatedBlit(int dest_x, int dest_y, const Bitmap& source, int src_x, int src_y, int width,
                         int height, int angle) {
    if (angle != 90 && angle != 180 && angle != 270) {
        Blit(dest_x, dest_y, source, src_x, src_y, width, height, BlitMode::Copy);
        return;
    }
    if (depth_ != source.depth_ || !pixels_ || !source.pixels_) return;
    int sx1 = std::max(src_x, 0), sy1 = std::max(src_y, source.row_origin_);
    int sx2 = std::min(src_x + width, source.width_) - 1;
    int sy2 = std::min(src_y + height, source.row_origin_ + source.height_) - 1;
    if (sx1 > sx2 || sy1 > sy2) return;
    // The mapping is stated for the rectangle as the caller gave it, so cut pixels keep their place.
    auto target = [&](int x, int y, int& tx, int& ty) {
        switch (angle) {
            case 90:
                tx = dest_x + (y - src_y), ty = dest_y + (src_x + width - 1 - x);
                break;
            case 180:
                tx = dest_x + (src_x + width - 1 - x), ty = dest_y + (src_y + height - 1 - y);
                break;
            default:
                tx = dest_x + (src_y + height - 1 - y), ty = dest_y + (x - src_x);
                break;
        }
    };
    for (int y = sy1; y <= sy2; ++y) {
        const uint8_t* s = source.Row(y) + static_cast<size_t>(sx1) * depth_;
        for (int x = sx1; x <= sx2; ++x, s += depth_) {
            int tx, ty;
            target(x, y, tx, ty);
            if (IsClipped(tx, ty) || !Contains(tx, ty)) continue;
            std::memcpy(Row(ty) + static_cast<size_t>(tx) * depth_, s, depth_);
        }
    }
}

void Bitmap::StretchBlit(int dest_x, int dest_y, int dest_width, int dest_height, const Bitmap& source,
                         int src_x, int src_y, int src_width, int src_height, bool filtered) {
    if (dest_width <= 0 || dest_height <= 0 || src_width <= 0 || src_height <= 0) return;
    if (dest_width == src_width && dest_height == src_height) {
        Blit(dest_x, dest_y, source, src_x, src_y, src_width, src_height, BlitMode::Copy);
        return;
    }
    int64_t step_x, step_y;
    if (filtered) {
        step_x = dest_width > 1 ? static_cast<int64_t>(src_width - 1) * 65536 / (dest_width - 1) : 0;
        step_y = dest_height > 1 ? static_cast<int64_t>(src_height - 1) * 65536 / (dest_height - 1) : 0;
    } else {
        step_x = static_cast<int64_t>(src_width) * 65536 / dest_width;
        step_y = static_cast<int64_t>(src_height) * 65536 / dest_height;
    }
    bool indexed = depth_ == 1 && source.depth_ == 1;
    for (int j = 0; j < dest_height; ++j) {
        int ty = dest_y + j;
        if (ty < clip_.y1 || ty > clip_.y2) continue;
        int64_t py = j * step_y;
        for (int i = 0; i < dest_width; ++i) {
            int tx = dest_x + i;
            if (tx < clip_.x1 || tx > clip_.x2) continue;
            int64_t px = i * step_x;
            int x0 = src_x + static_cast<int>(px >> 16), y0 = src_y + static_cast<int>(py >> 16);
            if (!filtered) {
                if (indexed)
                    Plot(tx, ty, source.Pixel(x0, y0));
                else
                    PlotRGB(tx, ty, source.GetRGB(x0, y0));
                continue;
            }
            int fx = static_cast<int>(px >> 8 & 0xFF), fy = static_cast<int>(py >> 8 & 0xFF);
            Rgb c00 = source.GetRGB(x0, y0), c10 = source.GetRGB(x0 + 1, y0);
            Rgb c01 = source.GetRGB(x0, y0 + 1), c11 = source.GetRGB(x0 + 1, y0 + 1);
            int w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
            auto mix = [&](uint8_t Rgb::*field) {
                return (c00.*field * w00 + c10.*field * w10 + c01.*field * w01 + c11.*field * w11) >> 16;
            };
            PlotRGB(tx, ty, mix(&Rgb::red), mix(&Rgb::green), mix(&Rgb::blue));
        }
    }
}

// Reductions and enlargements: area averages, block averages and repeated pixels.
#include <algorithm>
#include <vector>

#include "ui/graphics/bitmap.h"

// The averaging path needs both axes to shrink; a ratio of 1 or more on either axis sends the
// whole job to StretchBlit. It writes pixel bytes straight into the row, so it also needs both
// bitmaps at the same depth.
void Bitmap::BlitScaleDown(int dest_x, int dest_y, const Bitmap& source, int mult_x, int div_x, int mult_y,
                           int div_y) {
    if (mult_x < 1 || div_x < 1 || mult_y < 1 || div_y < 1 || !source.HasPixels()) return;
    // The product is taken in 64 bits so that a large width times mult_x cannot overflow. The
    // quotient is cut down: 100 pixels at 2/3 give 66.
    int dest_width = static_cast<int>(static_cast<int64_t>(source.width_) * mult_x / div_x);
    int dest_height = static_cast<int>(static_cast<int64_t>(source.height_) * mult_y / div_y);
    if (mult_x >= div_x || mult_y >= div_y) {
        StretchBlit(dest_x, dest_y, dest_width, dest_height, source, 0, source.row_origin_, source.width_,
                    source.height_, true);
        return;
    }
    if (depth_ != source.depth_ || !pixels_ || dest_width <= 0 || dest_height <= 0) return;
    int x1 = dest_x, y1 = dest_y, x2 = dest_x + dest_width - 1, y2 = dest_y + dest_height - 1;
    // Clipping narrows the loops, but source positions are still measured from dest_x and dest_y,
    // so a partly hidden picture keeps its sampling.
    if (!ClipRect(x1, y1, x2, y2)) return;
    // Each destination pixel averages the source area it covers, edge pixels weighted by the part
    // covered (in 1/64 pixel); 16.16 steps, 64-bit sums.
    int64_t sx = static_cast<int64_t>(div_x) * 65536 / mult_x,
            sy = static_cast<int64_t>(div_y) * 65536 / mult_y;
    // Lists the source pixels under one destination pixel with their weights. At a ratio of 2/3
    // the step is 98304 (1.5 pixels), so destination pixel 1 spans 98304 to 196608 and gets source
    // pixel 1 with weight 32 and source pixel 2 with weight 64.
    auto weights = [](int64_t from, int64_t to, int limit, std::vector<std::pair<int, int>>& out) {
        out.clear();
        for (int64_t c = from >> 16; c << 16 < to && c < limit; ++c) {
            int64_t start = std::max(from, c << 16), end = std::min(to, (c + 1) << 16);
            int w = static_cast<int>((end - start) >> 10);
            // Slivers under 1/64 pixel come out as weight 0 and are dropped.
            if (w > 0) out.emplace_back(static_cast<int>(c), w);
        }
    };
    std::vector<std::pair<int, int>> columns, rows;
    for (int ty = y1; ty <= y2; ++ty) {
        int64_t fy = (ty - dest_y) * sy;
        weights(fy, fy + sy, source.height_, rows);
        for (int tx = x1; tx <= x2; ++tx) {
            int64_t fx = (tx - dest_x) * sx;
            weights(fx, fx + sx, source.width_, columns);
            int64_t r = 0, g = 0, b = 0, total = 0;
            for (auto [row, wy] : rows) {
                for (auto [column, wx] : columns) {
                    int64_t w = static_cast<int64_t>(wx) * wy;
                    Rgb c = source.GetRGB(column, source.row_origin_ + row);
                    r += c.red * w, g += c.green * w, b += c.blue * w, total += w;
                }
            }
            // With no weighted source pixel there is nothing to divide by, and the destination
            // pixel keeps its value.
            if (total == 0) continue;
            uint8_t* d = Row(ty) + static_cast<size_t>(tx) * depth_;
            int red = static_cast<int>(r / total), green = static_cast<int>(g / total),
                blue = static_cast<int>(b / total);
            if (depth_ == 1) {
                *d = static_cast<uint8_t>(QuantiseToCube(red, green, blue));
            } else if (depth_ == 2) {
                // RGB565 with the low byte first: (255, 128, 0) gives 0xFC00, stored as 00 FC.
                unsigned v = (red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3);
                d[0] = static_cast<uint8_t>(v);
                d[1] = static_cast<uint8_t>(v >> 8);
            } else {
                // Bytes go in the order blue, green, red; at depth 4 the fourth byte is left as it
                // was.
                d[0] = static_cast<uint8_t>(blue), d[1] = static_cast<uint8_t>(green),
                d[2] = static_cast<uint8_t>(red);
            }
        }
    }
}

namespace {

// Block averages of scale x scale source pixels; with key set, key-colour pixels are left out and a
// block that is at least half key colour stays key colour.
Bitmap Reduce(const Bitmap& source, int scale, bool key) {
    // Source pixels that do not fill a whole block are dropped: 10 columns at scale 4 give 2, and
    // the last two columns are not read.
    int width = source.Width() / scale, height = source.Height() / scale;
    Bitmap result(width, height, 0);
    int area = scale * scale, origin = source.RowOrigin();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int r = 0, g = 0, b = 0, keys = 0;
            for (int j = 0; j < scale; ++j) {
                for (int i = 0; i < scale; ++i) {
                    int sx = x * scale + i, sy = origin + y * scale + j;
                    Rgb c = source.GetRGB(sx, sy);
                    if (key && c == Rgb{255, 0, 255}) {
                        ++keys;
                        continue;
                    }
                    r += c.red, g += c.green, b += c.blue;
                }
            }
            // Half is rounded up: 2 of 4 pixels at scale 2, 5 of 9 at scale 3.
            if (key && keys >= (area + 1) / 2)
                result.PlotRGB(x, y, 255, 0, 255);
            else
                result.PlotRGB(x, y, r / area, g / area, b / area);
        }
    }
    return result;
}

}  // namespace

// Reduce finishes reading this bitmap before the assignment replaces it, so the bitmap can serve
// as its own source.
void Bitmap::ScaleDown(int scale) {
    if (scale < 1 || !pixels_) return;
    *this = Reduce(*this, scale, false);
}

void Bitmap::ScaleDownMask(int scale) {
    if (scale < 1 || !pixels_) return;
    *this = Reduce(*this, scale, true);
}

void Bitmap::ScaleUp(int scale) {
    if (scale < 1 || !pixels_) return;
    int64_t width = static_cast<int64_t>(width_) * scale, height = static_cast<int64_t>(height_) * scale;
    // The sizes are held in 64 bits so that this test sees the true product. A result over 65535
    // on either side, such as 20000 pixels at scale 4, leaves the bitmap unchanged.
    if (width > 65535 || height > 65535) return;
    Bitmap result(static_cast<int>(width), static_cast<int>(height), 0);
    // Integer division repeats the pixels: at scale 3, destination columns 0 to 2 read source
    // column 0.
    for (int y = 0; y < result.height_; ++y)
        for (int x = 0; x < result.width_; ++x)
            result.PlotRGB(x, y, GetRGB(x / scale, row_origin_ + y / scale));
    *this = std::move(result);
}

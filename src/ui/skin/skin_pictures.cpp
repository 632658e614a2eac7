// The pixel work of skins: recolouring with the theme, highlight masks and frame tile kinds.
#include <algorithm>
#include <cmath>

#include "ui/skin/skin.h"

void Skin::Recolour(Bitmap& picture, int window, int button, int recolour, double brightness) {
    if (picture.Depth() < 3) return;
    // Brightness as a fixed-point number, 256 for 1.0. Dividing by 65536 later removes both this
    // factor and the weight's own scale: weight 255 on a channel of 200 gives 199.
    int64_t factor = std::llround(brightness * 256);
    auto channel = [](int colour, int k) { return colour < 0 ? 0 : (colour >> (16 - 8 * k)) & 0xFF; };
    for (int y = 0; y < picture.Height(); ++y) {
        uint8_t* pixel = picture.Row(y + picture.RowOrigin());
        for (int x = 0; x < picture.Width(); ++x, pixel += picture.Depth()) {
            // The weights are copied first because the loop overwrites the same three bytes.
            // Colours below zero add nothing.
            int w0 = pixel[0], w1 = pixel[1], w2 = pixel[2];
            for (int k = 0; k < 3; ++k) {
                int64_t sum = w0 * channel(window, k) + w1 * channel(button, k) + w2 * channel(recolour, k);
                pixel[k] = static_cast<uint8_t>(std::min<int64_t>(255, sum * factor / 65536));
            }
        }
    }
}

Bitmap Skin::SplitHighlightMask(Bitmap& picture, double brightness) {
    Bitmap mask(picture.Width(), picture.Height(), 1);
    if (picture.Depth() < 3) return mask;
    int64_t factor = std::llround(brightness * 65536);
    for (int y = 0; y < picture.Height(); ++y) {
        uint8_t* pixel = picture.Row(y + picture.RowOrigin());
        uint8_t* out = mask.Row(y);
        for (int x = 0; x < picture.Width(); ++x, pixel += picture.Depth()) {
            // The scaled red in 16.16 fixed point. At brightness 1.0, red 128 stays in the
            // picture, 129 becomes mask value 129, and 246 or more becomes fully clear.
            int64_t v = pixel[2] * factor;
            if (v <= 0x80FFFF) continue;
            out[x] = v >= 0xF60000 ? 255 : static_cast<uint8_t>(std::min<int64_t>(255, v >> 16));
            pixel[2] = 0;
        }
    }
    return mask;
}

std::array<uint8_t, 16 * 14> Skin::ComputeTileKinds(const Bitmap& alpha, int columns, int rows,
                                                    int cell_width, int cell_height) {
    std::array<uint8_t, 16 * 14> kinds{};
    for (int ty = 0; ty < std::min(rows, kMaxTileRows); ++ty)
        for (int tx = 0; tx < std::min(columns, kMaxTileColumns); ++tx) {
            // Both flags start true and one differing pixel clears them, so a mixed tile ends up
            // translucent. A tile wholly outside the bitmap keeps both and counts as opaque, since
            // that is tested first.
            bool all_clear = true, all_opaque = true;
            for (int y = ty * cell_height; y < (ty + 1) * cell_height && y < alpha.Height(); ++y)
                for (int x = tx * cell_width; x < (tx + 1) * cell_width && x < alpha.Width(); ++x) {
                    int value = alpha.Row(y + alpha.RowOrigin())[x];
                    all_clear = all_clear && value == 255;
                    all_opaque = all_opaque && value == 0;
                }
            // The row stride is 16 whatever the column count: tile (2, 1) is entry 18. Entries
            // outside the sheet's tiles stay 0.
            kinds[ty * 16 + tx] = all_opaque ? kOpaqueTile : all_clear ? kOutsideTile : kTranslucentTile;
        }
    return kinds;
}

// Depth conversion, cropping and BMP files.
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/core/byte_writer.h"
#include "foundation/files/file_stream.h"
#include "foundation/settings/program_settings.h"
#include "ui/graphics/bitmap.h"

void Bitmap::Convert24To16() {
    if (depth_ != 3 || !pixels_) return;
    size_t count = static_cast<size_t>(width_) * height_;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* s = pixels_ + i * 3;
        unsigned v = (s[2] << 8 & 0xF800) | (s[1] << 3 & 0x07E0) | (s[0] >> 3);
        pixels_[i * 2] = static_cast<uint8_t>(v);
        pixels_[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
    depth_ = 2;
    Resize(count * 2);
}

void Bitmap::ConvertDepth(int depth, int flags) {
    depth = std::clamp(depth == 0 ? ScreenDepth() : depth, 1, 4);
    if (depth == depth_ || !pixels_) {
        depth_ = depth;
        return;
    }
    // No error diffusion while a remote viewer is served: its frames compress better without.
    if (!(flags & kConvertBlackWhite) && ProgramSettings.GetInt("VNCServer") != 0) flags = 0;
    if (depth_ == 3 && depth == 2 && flags == 0) {
        Convert24To16();
        return;
    }
    size_t count = static_cast<size_t>(width_) * height_;
    int old_depth = depth_;
    auto convert = [&](size_t i) {
        depth_ = old_depth;
        int x = static_cast<int>(i % width_), y = row_origin_ + static_cast<int>(i / width_);
        Rgb c = GetRGB(x, y);
        depth_ = depth;
        uint8_t* at = pixels_ + i * depth;
        switch (depth) {
            case 1:
                *at = static_cast<uint8_t>(QuantiseToCube(c.red, c.green, c.blue));
                break;
            case 2: {
                int r5 = (c.red + 5 - c.red / 32) / 8, g6 = (c.green + 2 - c.green / 64) / 4,
                    b5 = (c.blue + 5 - c.blue / 32) / 8;
                unsigned v = (r5 << 11) | (g6 << 5 & 0x07E0) | (b5 & 0x1F);
                at[0] = static_cast<uint8_t>(v), at[1] = static_cast<uint8_t>(v >> 8);
                break;
            }
            default:
                at[0] = c.blue, at[1] = c.green, at[2] = c.red;
                if (depth == 4) at[3] = 0;
                break;
        }
    };
    if (depth > old_depth) {
        Resize(count * depth);
        // Backwards, so that no pixel is overwritten before it is read.
        for (size_t i = count; i-- > 0;) convert(i);
        return;
    }
    if (flags == 0 || width_ >= 1024) {
        for (size_t i = 0; i < count; ++i) convert(i);
        Resize(count * depth);
        return;
    }
    // Floyd-Steinberg in 8.8 fixed point, two error rows of width + 2 per component.
    std::vector<int> current(static_cast<size_t>(width_ + 2) * 3), next(current.size());
    for (int y = 0; y < height_; ++y) {
        std::swap(current, next);
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < width_; ++x) {
            size_t i = static_cast<size_t>(y) * width_ + x;
            depth_ = old_depth;
            Rgb c = GetRGB(x, row_origin_ + y);
            int wanted[3] = {(c.red << 8) + current[(x + 1) * 3] / 16,
                             (c.green << 8) + current[(x + 1) * 3 + 1] / 16,
                             (c.blue << 8) + current[(x + 1) * 3 + 2] / 16};
            int used[3];
            for (int k = 0; k < 3; ++k) used[k] = std::clamp(wanted[k] / 256, 0, 255);
            int chosen[3];
            depth_ = depth;
            uint8_t* at = pixels_ + i * depth;
            if (flags & kConvertBlackWhite) {
                bool black = 0.21 * used[0] + 0.72 * used[1] + 0.07 * used[2] < 128.0;
                int v = black ? 0 : 255;
                chosen[0] = chosen[1] = chosen[2] = v;
                if (depth == 1)
                    *at = static_cast<uint8_t>(black ? kBlack : kWhite);
                else {
                    ResetClip();
                    PlotRGB(x, row_origin_ + y, v, v, v);
                }
            } else if (depth == 1) {
                int index = RgbToPaletteIndex(used[0], used[1], used[2]);
                *at = static_cast<uint8_t>(index);
                Rgb p = PaletteRgb(index);
                chosen[0] = p.red, chosen[1] = p.green, chosen[2] = p.blue;
            } else {
                ResetClip();
                PlotRGB(x, row_origin_ + y, used[0], used[1], used[2]);
                Rgb p = GetRGB(x, row_origin_ + y);
                chosen[0] = p.red, chosen[1] = p.green, chosen[2] = p.blue;
            }
            for (int k = 0; k < 3; ++k) {
                int d = wanted[k] - (chosen[k] << 8);
                current[(x + 2) * 3 + k] += 7 * d;
                next[x * 3 + k] += 3 * d;
                next[(x + 1) * 3 + k] += 5 * d;
                next[(x + 2) * 3 + k] += d;
            }
        }
    }
    Resize(count * depth);
    ResetClip();
}

void Bitmap::Crop(int x1, int y1, int x2, int y2) {
    if (!pixels_ || !ClipRect(x1, y1, x2, y2)) return;
    int width = x2 - x1 + 1, height = y2 - y1 + 1;
    size_t bytes = static_cast<size_t>(width) * depth_;
    for (int y = 0; y < height; ++y)
        std::memmove(pixels_ + y * bytes, Row(y1 + y) + static_cast<size_t>(x1) * depth_, bytes);
    width_ = width;
    height_ = height;
    row_origin_ = 0;
    Resize(bytes * height);
    ResetClip();
}

namespace {

PixelRect BmpArea(const Bitmap& bitmap, bool clip_only) {
    if (clip_only) return bitmap.Clip();
    return {0, bitmap.RowOrigin(), bitmap.Width() - 1, bitmap.RowOrigin() + bitmap.Height() - 1};
}

size_t BmpRowBytes(int columns) { return (static_cast<size_t>(std::max(columns, 0)) + 1) * 3 / 4 * 4; }

}  // namespace

size_t Bitmap::BmpFileSize(bool clip_only) const {
    PixelRect area = BmpArea(*this, clip_only);
    int columns = std::max(area.x2 - area.x1 + 1, 0), rows = std::max(area.y2 - area.y1 + 1, 0);
    return 54 + BmpRowBytes(columns) * rows;
}

String Bitmap::WriteBmp(bool clip_only) const {
    PixelRect area = BmpArea(*this, clip_only);
    int columns = std::max(area.x2 - area.x1 + 1, 0), rows = std::max(area.y2 - area.y1 + 1, 0);
    size_t row_bytes = BmpRowBytes(columns);
    String bmp;
    ByteWriter out(bmp);
    out.Bytes("BM");
    out.U32(static_cast<uint32_t>(BmpFileSize(clip_only)));
    out.U32(0);
    out.U32(54);
    out.U32(40);
    out.I32(columns);
    out.I32(rows);
    out.U16(1);
    out.U16(24);
    out.U32(0);
    out.U32(0);
    out.U32(11811);
    out.U32(11811);
    out.U32(0);
    out.U32(0);
    std::vector<uint8_t> line(row_bytes, 0);
    for (int r = rows - 1; r >= 0; --r) {
        for (int x = 0; x < columns; ++x) {
            Rgb c = GetRGB(area.x1 + x, area.y1 + r);
            line[x * 3] = c.blue, line[x * 3 + 1] = c.green, line[x * 3 + 2] = c.red;
        }
        out.Bytes(std::string_view(reinterpret_cast<const char*>(line.data()), line.size()));
    }
    return bmp;
}

bool Bitmap::SaveBmp(const char* path, bool clip_only) const {
    FileStream file;
    if (!file.Open(path, FileMode::Write)) return false;
    bool written = file.Write(WriteBmp(clip_only).View());
    return file.Close() && written;
}

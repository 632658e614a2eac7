#include "net/vnc/vnc_pixel_format.h"

#include <bit>

#include "foundation/core/byte_reader.h"
#include "ui/graphics/palette.h"

std::optional<VncPixelFormat> ServerPixelFormat(int bytes) {
    VncPixelFormat format;
    format.bits_per_pixel = static_cast<uint8_t>(bytes * 8);
    format.depth = bytes == 4 ? 24 : format.bits_per_pixel;
    format.true_colour = 1;
    switch (bytes) {
        case 1:
            format.red_max = 7, format.green_max = 7, format.blue_max = 3;
            format.red_shift = 0, format.green_shift = 3, format.blue_shift = 6;
            break;
        case 2:
            format.red_max = 31, format.green_max = 63, format.blue_max = 31;
            format.red_shift = 11, format.green_shift = 5, format.blue_shift = 0;
            break;
        case 3:
        case 4:
            format.red_max = 255, format.green_max = 255, format.blue_max = 255;
            format.red_shift = 16, format.green_shift = 8, format.blue_shift = 0;
            break;
        default:
            return std::nullopt;
    }
    return format;
}

void WritePixelFormat(const VncPixelFormat& f, uint8_t out[kVncPixelFormatSize]) {
    out[0] = f.bits_per_pixel;
    out[1] = f.depth;
    out[2] = f.big_endian;
    out[3] = f.true_colour;
    out[4] = static_cast<uint8_t>(f.red_max >> 8), out[5] = static_cast<uint8_t>(f.red_max);
    out[6] = static_cast<uint8_t>(f.green_max >> 8), out[7] = static_cast<uint8_t>(f.green_max);
    out[8] = static_cast<uint8_t>(f.blue_max >> 8), out[9] = static_cast<uint8_t>(f.blue_max);
    out[10] = f.red_shift;
    out[11] = f.green_shift;
    out[12] = f.blue_shift;
    out[13] = out[14] = out[15] = 0;
}

VncPixelFormat ReadPixelFormat(ByteReader& reader) {
    VncPixelFormat f;
    f.bits_per_pixel = reader.U8();
    f.depth = reader.U8();
    f.big_endian = reader.U8();
    f.true_colour = reader.U8();
    f.red_max = reader.U16Be();
    f.green_max = reader.U16Be();
    f.blue_max = reader.U16Be();
    f.red_shift = reader.U8();
    f.green_shift = reader.U8();
    f.blue_shift = reader.U8();
    (void)reader.Skip(3);
    return f;
}

namespace {

// A component needs at least one bit, so that its shift also stays below the pixel's width.
bool ComponentInside(uint16_t max, uint8_t shift, int bits) {
    return max != 0 && static_cast<int>(std::bit_width(max)) + shift <= bits;
}

}  // namespace

PixelFormatCheck CheckViewerPixelFormat(const VncPixelFormat& f) {
    int bits = f.bits_per_pixel;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return PixelFormatCheck::NotByteMultiple;
    if (!f.true_colour) return PixelFormatCheck::NotTrueColour;
    if (f.big_endian && bits != 8) return PixelFormatCheck::BigEndian;
    if (!ComponentInside(f.red_max, f.red_shift, bits) ||
        !ComponentInside(f.green_max, f.green_shift, bits) ||
        !ComponentInside(f.blue_max, f.blue_shift, bits))
        return PixelFormatCheck::ComponentOutside;
    return PixelFormatCheck::Accepted;
}

bool SamePixelFormat(const VncPixelFormat& a, const VncPixelFormat& b) {
    return a.bits_per_pixel == b.bits_per_pixel && (a.depth + 7) / 8 == (b.depth + 7) / 8 &&
           a.big_endian == b.big_endian && a.true_colour == b.true_colour && a.red_max == b.red_max &&
           a.green_max == b.green_max && a.blue_max == b.blue_max && a.red_shift == b.red_shift &&
           a.green_shift == b.green_shift && a.blue_shift == b.blue_shift;
}

uint32_t PixelConverter::Scale(const VncPixelFormat& v, int red, int green, int blue) {
    auto component = [](int c, uint16_t max, uint8_t shift) {
        return static_cast<uint32_t>((c * max + 127) / 255) << shift;
    };
    return component(red, v.red_max, v.red_shift) | component(green, v.green_max, v.green_shift) |
           component(blue, v.blue_max, v.blue_shift);
}

PixelConverter::PixelConverter(int screen_bytes, const VncPixelFormat& viewer)
    : screen_bytes_(screen_bytes), viewer_bytes_(viewer.BytesPerPixel()) {
    if (screen_bytes == 1) {
        table_.resize(256);
        for (int i = 0; i < 256; ++i) {
            Rgb rgb = PaletteRgb(i);
            table_[i] = Scale(viewer, rgb.red, rgb.green, rgb.blue);
        }
        return;
    }
    table_.resize(65536);
    for (int n = 0; n < 65536; ++n) {
        int red = (n >> 11) & 31, green = (n >> 5) & 63, blue = n & 31;
        table_[n] = Scale(viewer, red << 3 | red >> 2, green << 2 | green >> 4, blue << 3 | blue >> 2);
    }
}

void PixelConverter::ConvertRow(const uint8_t* in, int count, uint8_t* out) const {
    for (int i = 0; i < count; ++i, in += screen_bytes_) {
        size_t index;
        if (screen_bytes_ == 1)
            index = in[0];
        else if (screen_bytes_ == 2)
            index = static_cast<size_t>(in[0] | in[1] << 8);
        else  // blue, green, red
            index = static_cast<size_t>((in[2] >> 3) << 11 | (in[1] >> 2) << 5 | in[0] >> 3);
        uint32_t value = table_[index];
        for (int b = 0; b < viewer_bytes_; ++b) *out++ = static_cast<uint8_t>(value >> (8 * b));
    }
}

// PNG decoding through libpng's simplified reader, and the transparency-keeping reduction.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/core/byte_reader.h"
#include "ui/graphics/picture_files.h"

namespace {

// A decoded picture is bounded so that a lying header cannot exhaust memory.
constexpr int64_t kMaxPixels = 64LL * 1024 * 1024;

// Reduces a 4-byte picture (transparency in the fourth byte) to new_width x new_height: every
// destination pixel averages its source footprint composited once over white and once over black,
// so that transparent pixels do not darken their neighbours.
Bitmap Reduce(const Bitmap& source, int new_width, int new_height) {
    Bitmap result(new_width, new_height, 4);
    int64_t sx = static_cast<int64_t>(source.Width()) * 65536 / new_width;
    int64_t sy = static_cast<int64_t>(source.Height()) * 65536 / new_height;
    auto footprint = [](int64_t from, int64_t to, int limit, std::vector<std::pair<int, int64_t>>& out) {
        out.clear();
        for (int64_t c = from >> 16; (c << 16) < to && c < limit; ++c) {
            int64_t w = std::min(to, (c + 1) << 16) - std::max(from, c << 16);
            if (w > 0) out.emplace_back(static_cast<int>(c), w >> 10);
        }
    };
    std::vector<std::pair<int, int64_t>> columns, rows;
    for (int y = 0; y < new_height; ++y) {
        footprint(y * sy, (y + 1) * sy, source.Height(), rows);
        uint8_t* out = result.Row(y);
        for (int x = 0; x < new_width; ++x, out += 4) {
            footprint(x * sx, (x + 1) * sx, source.Width(), columns);
            int64_t black[3] = {}, difference = 0, total = 0;
            for (auto [row, wy] : rows) {
                const uint8_t* line = source.Row(row);
                for (auto [column, wx] : columns) {
                    int64_t w = wx * wy;
                    const uint8_t* p = line + static_cast<size_t>(column) * 4;
                    int transparency = p[3], alpha = 255 - transparency;
                    for (int k = 0; k < 3; ++k) black[k] += w * (p[k] * alpha / 255);
                    difference += w * 3 * transparency;
                    total += w;
                }
            }
            if (total == 0) continue;
            int transparency = static_cast<int>(difference / total / 3);
            out[3] = static_cast<uint8_t>(transparency);
            for (int k = 0; k < 3; ++k) {
                int64_t average = black[k] / total;
                out[k] =
                    transparency == 255 ? 0
                    : transparency == 0
                        ? static_cast<uint8_t>(average)
                        : static_cast<uint8_t>(std::min<int64_t>(255, average * 255 / (255 - transparency)));
            }
        }
    }
    return result;
}

// 16-bit samples are cut to their high bytes. The simplified reader would turn them to 8 bits
// through a gamma curve (it takes 16-bit data as linear light), which brightens them, so they are
// read as 16-bit linear, whose colours come premultiplied by alpha, and divided back.
bool ReadSixteenBit(png_image& image, Bitmap& bitmap, size_t count) {
    image.format = PNG_FORMAT_LINEAR_RGB_ALPHA;
    std::vector<uint16_t> wide(count * 4);
    if (!png_image_finish_read(&image, nullptr, wide.data(), static_cast<png_int_32>(image.width * 4),
                               nullptr)) {
        png_image_free(&image);
        return false;
    }
    for (size_t y = 0; y < image.height; ++y) {
        uint8_t* row = bitmap.Row(static_cast<int>(y));
        for (size_t x = 0; x < image.width; ++x) {
            const uint16_t* p = &wide[(y * image.width + x) * 4];
            uint32_t alpha = p[3];
            auto channel = [alpha](uint32_t v) {
                return static_cast<uint8_t>(alpha == 0 ? 0
                                                       : std::min<uint32_t>(65535, v * 65535 / alpha) >> 8);
            };
            row[x * 4 + 0] = channel(p[2]);
            row[x * 4 + 1] = channel(p[1]);
            row[x * 4 + 2] = channel(p[0]);
            row[x * 4 + 3] = static_cast<uint8_t>(alpha >> 8);
        }
    }
    return true;
}

}  // namespace

std::optional<PictureSize> PngSize(std::string_view data) {
    if (data.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(data.data()), 0, 8) != 0)
        return std::nullopt;
    ByteReader header(data);
    header.Skip(8);
    uint32_t length = header.U32Be();
    auto type = header.Bytes(4);
    uint32_t width = header.U32Be(), height = header.U32Be();
    if (header.Failed() || !type || *type != "IHDR" || length < 8) return std::nullopt;
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return std::nullopt;
    return PictureSize{static_cast<int>(width), static_cast<int>(height)};
}

std::optional<Bitmap> LoadPng(std::string_view data, int max_width, int max_height) {
    std::optional<PictureSize> size = PngSize(data);
    if (!size || static_cast<int64_t>(size->width) * size->height > kMaxPixels) return std::nullopt;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return std::nullopt;
    // Palettes, low grey depths and transparent colours expand to full alpha, grey to colour, 16-bit
    // samples are cut to 8; blue, green, red, alpha order.
    if (!(image.format & PNG_FORMAT_FLAG_LINEAR)) image.format = PNG_FORMAT_BGRA;
    if (image.width != static_cast<png_uint_32>(size->width) ||
        image.height != static_cast<png_uint_32>(size->height)) {
        png_image_free(&image);
        return std::nullopt;
    }
    Bitmap bitmap(size->width, size->height, 4);
    size_t count = static_cast<size_t>(size->width) * size->height;
    if (image.format & PNG_FORMAT_FLAG_LINEAR) {
        if (!ReadSixteenBit(image, bitmap, count)) return std::nullopt;
    } else if (!png_image_finish_read(&image, nullptr, bitmap.Pixels(),
                                      static_cast<png_int_32>(bitmap.RowBytes()), nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    uint8_t* p = bitmap.Pixels();
    for (size_t i = 0; i < count; ++i) p[i * 4 + 3] = static_cast<uint8_t>(255 - p[i * 4 + 3]);

    if (max_width == 0) max_width = size->width;
    if (max_height == 0) max_height = size->height;
    if (max_width < 0 || max_width > 2048) max_width = 2048;
    if (max_height < 0 || max_height > 2048) max_height = 2048;
    if (size->width <= max_width && size->height <= max_height) return bitmap;
    int64_t width = size->width, height = size->height, new_width, new_height;
    if (static_cast<int64_t>(max_width) * height >= static_cast<int64_t>(max_height) * width) {
        new_height = max_height;
        new_width = width * max_height / height;
    } else {
        new_width = max_width;
        new_height = height * max_width / width;
    }
    if (new_width <= 0 || new_height <= 0) return std::nullopt;
    return Reduce(bitmap, static_cast<int>(new_width), static_cast<int>(new_height));
}

std::optional<Bitmap> LoadPngBase64(std::string_view text) {
    String bytes = String(text).Base64Decode();
    return LoadPng(bytes.View());
}

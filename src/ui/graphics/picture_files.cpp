#include "ui/graphics/picture_files.h"

#include <algorithm>
#include <cstring>

#include "foundation/core/byte_reader.h"

namespace {

bool image_scrambled = true;

// Pictures are bounded so that a lying header cannot ask for an absurd buffer.
constexpr int kMaxSide = 16384;

bool SizeIsSane(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

String Unscramble(std::string_view bytes) {
    if (bytes.size() < 4) return String();
    ByteReader header(bytes);
    uint32_t key = header.U32();
    return String(ScramblePicture(bytes.substr(4), key).View().substr(4));
}

// Reads rows of bytes_per_pixel pixels into a new bitmap, bottom-up unless top_down; each stored
// row is followed by padding bytes.
std::optional<Bitmap> ReadPictureRows(std::string_view bytes, size_t offset, int width, int height,
                                      int bytes_per_pixel, size_t padding, bool top_down) {
    if (!SizeIsSane(width, height)) return std::nullopt;
    size_t row = static_cast<size_t>(width) * bytes_per_pixel;
    size_t needed = (row + padding) * static_cast<size_t>(height);
    if (offset > bytes.size() || bytes.size() - offset < needed - padding) return std::nullopt;
    Bitmap bitmap(width, height, bytes_per_pixel);
    for (int r = 0; r < height; ++r) {
        int y = top_down ? r : height - 1 - r;
        std::memcpy(bitmap.Row(y), bytes.data() + offset + static_cast<size_t>(r) * (row + padding), row);
    }
    return bitmap;
}

std::optional<Bitmap> ReadBmp(std::string_view bytes, bool directly_behind_header, bool any_depth_as_24) {
    ByteReader header(bytes);
    if (!header.Skip(14)) return std::nullopt;
    uint32_t info_size = header.U32();
    int32_t width = header.I32(), height = header.I32();
    header.U16();
    uint16_t bits = header.U16();
    if (header.Failed() || info_size < 40) return std::nullopt;
    if (bits != 24 && !any_depth_as_24) return std::nullopt;
    size_t offset = directly_behind_header || info_size > 40 ? 14 + static_cast<size_t>(info_size) : 54;
    if (any_depth_as_24) offset = 54;
    size_t row = static_cast<size_t>(std::max(width, 0)) * 3;
    return ReadPictureRows(bytes, offset, width, height, 3, (4 - row % 4) % 4, false);
}

std::optional<Bitmap> ReadTga(std::string_view bytes, bool scrambled_form) {
    ByteReader header(bytes);
    auto fields = header.Bytes(18);
    if (!fields) return std::nullopt;
    const auto* h = reinterpret_cast<const uint8_t*>(fields->data());
    int width = h[12] | h[13] << 8, height = h[14] | h[15] << 8;
    if (scrambled_form) {
        static constexpr uint8_t kHeader[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        if (std::memcmp(h, kHeader, 12) != 0) return std::nullopt;
        return ReadPictureRows(bytes, 18, width, height, 3, 0, false);
    }
    if (h[1] != 0) return std::nullopt;
    int bits = h[16];
    if (bits != 24 && bits != 32) return std::nullopt;
    return ReadPictureRows(bytes, 18 + static_cast<size_t>(h[0]), width, height, bits / 8, 0,
                           (h[17] & 0x20) != 0);
}

}  // namespace

void SetImageScrambled(bool scrambled) { image_scrambled = scrambled; }
bool ImageScrambled() { return image_scrambled; }

String ScramblePicture(std::string_view picture, uint32_t key) {
    String out;
    char header[4] = {static_cast<char>(key), static_cast<char>(key >> 8), static_cast<char>(key >> 16),
                      static_cast<char>(key >> 24)};
    out.AppendBytes(header, 4);
    uint32_t state = key;
    std::string buffer(picture);
    for (char& c : buffer) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(static_cast<uint8_t>(c) ^ (state >> 16 & 0xFF));
    }
    out.Append(buffer);
    return out;
}

std::optional<Bitmap> DecodePicture(std::string_view bytes, bool scrambled_form) {
    if (!scrambled_form) {
        if (bytes.starts_with("BM")) return ReadBmp(bytes, false, false);
        return ReadTga(bytes, false);
    }
    String plain = image_scrambled ? Unscramble(bytes) : String(bytes);
    std::string_view view = plain.View();
    if (view.starts_with("BM")) return ReadBmp(view, false, true);
    return ReadTga(view, true);
}

std::optional<Bitmap> LoadPictureFile(const char* path, bool scrambled_form) {
    std::optional<String> bytes = String::LoadFile(path);
    if (!bytes) return std::nullopt;
    return DecodePicture(bytes->View(), scrambled_form);
}

std::optional<Bitmap> BitmapFromMemory(std::string_view bytes) {
    if (bytes.starts_with("BM")) return ReadBmp(bytes, true, false);
    if (bytes.size() < 18) return std::nullopt;
    const auto* h = reinterpret_cast<const uint8_t*>(bytes.data());
    int width = h[12] | h[13] << 8, height = h[14] | h[15] << 8;
    if (width < 512 || width > 4096 || height < 512 || height > 4096) return std::nullopt;
    return ReadTga(bytes, false);
}

#include "documents/logos/printer_logos.h"

#include <array>
#include <memory>

#include "foundation/core/byte_reader.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_stream.h"
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"

namespace {

std::array<std::unique_ptr<Bitmap>, kLogoSlots> logos;

std::nullopt_t Refuse(const char* text) {
    QueueError(ErrorType::Picture, Translate(text));
    return std::nullopt;
}

constexpr const char* kNotBitmap = "File does not contain a valid bitmap.";

}  // namespace

std::optional<Bitmap> DecodeBmpPicture(std::string_view bytes) {
    ByteReader reader(bytes);
    if (reader.U8() != 'B' || reader.U8() != 'M') return Refuse(kNotBitmap);
    reader.Seek(18);
    int32_t width = reader.I32();
    int32_t height = reader.I32();
    reader.Seek(28);
    int bits = reader.U16();
    if (reader.Failed()) return Refuse(kNotBitmap);
    if (bits != 1 && bits != 24)
        return Refuse("File contains neither a valid monochrome nor a 24-bit bitmap.");
    if (width <= 0 || height <= 0) return Refuse(kNotBitmap);

    const size_t start = bits == 1 ? 62 : 54;
    const uint64_t row_bytes = bits == 1 ? (static_cast<uint64_t>(width) + 31) / 32 * 4
                                         : (static_cast<uint64_t>(width) * 3 + 3) / 4 * 4;
    if (start + row_bytes * static_cast<uint64_t>(height) > bytes.size()) return Refuse(kNotBitmap);

    Bitmap picture(width, height, 1);
    picture.Clear(kPaper);
    // In a monochrome file the ink index is the one that is not the white palette entry.
    const int ink_index =
        (static_cast<uint8_t>(bytes[54]) == 0xFF && static_cast<uint8_t>(bytes[55]) == 0xFF) ? 1 : 0;
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up.
        const uint8_t* row =
            reinterpret_cast<const uint8_t*>(bytes.data()) + start + (height - 1 - y) * row_bytes;
        uint8_t* out = picture.Row(y);
        for (int x = 0; x < width; ++x) {
            bool ink;
            if (bits == 1)
                ink = ((row[x / 8] >> (7 - x % 8)) & 1) == ink_index;
            else
                ink = row[3 * x] == 0 && row[3 * x + 1] == 0 && row[3 * x + 2] == 0;
            if (ink) out[x] = kInk;
        }
    }
    return picture;
}

std::optional<Bitmap> LoadBmpPicture(FileStream& file) {
    String bytes;
    char chunk[65536];
    int got;
    while ((got = file.Read(chunk, sizeof chunk)) > 0) bytes.AppendBytes(chunk, got);
    return DecodeBmpPicture(bytes.View());
}

void FreeLogos() {
    for (auto& slot : logos) slot.reset();
}

void LoadLogos() {
    FreeLogos();
    for (const String& path : ListDirectory("config\\orvtsc00.8*", kListFiles)) {
        std::string_view name = path.View();
        size_t dot = name.find_last_of('.');
        if (dot == std::string_view::npos || name.size() - dot - 1 != 3) continue;
        char g = name[dot + 2], n = name[dot + 3];
        if (g < '0' || g > '9' || n < '0' || n > '9') continue;
        FileStream file;
        if (!file.Open(path.CStr(), FileMode::Read) || file.Size() == 0) continue;
        if (std::optional<Bitmap> picture = LoadBmpPicture(file))
            logos[(g - '0') * 10 + (n - '0')] = std::make_unique<Bitmap>(std::move(*picture));
    }
}

const Bitmap* LogoBitmap(int slot) {
    if (slot < 0 || slot >= kLogoSlots) return nullptr;
    return logos[slot].get();
}

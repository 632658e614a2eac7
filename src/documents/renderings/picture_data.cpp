#include "documents/renderings/picture_data.h"

#include "ui/graphics/picture_files.h"

std::optional<Bitmap> DecodePictureData(std::string_view data) {
    static constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
    if (data.starts_with(kPngSignature)) return LoadPng(data);
    return LoadPngBase64(data);
}

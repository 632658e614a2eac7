// Pictures from files and remote clients: BMP and TGA (plain and scrambled), pictures in memory,
// and PNG at its own size and reduced.
#include <string_view>

#include "ui/graphics/picture_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)DecodePicture(bytes);
    (void)DecodePicture(bytes, true);
    (void)BitmapFromMemory(bytes);
    (void)PngSize(bytes);
    (void)LoadPng(bytes);
    (void)LoadPng(bytes, 17, 9);
    (void)LoadPngBase64(bytes);
    return 0;
}

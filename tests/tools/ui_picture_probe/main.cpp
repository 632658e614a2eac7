// Decodes a picture file with the toolkit's own readers and prints what it got, so that pictures
// written by an outside program can be compared pixel for pixel:
//   ui_picture_probe png PATH [MAX_WIDTH MAX_HEIGHT]   LoadPng
//   ui_picture_probe picture PATH                      LoadPictureFile (BMP, TGA)
// Output: "WIDTH HEIGHT" on the first line, then one line a row of hexadecimal pixels, RRGGBBAA for
// PNG (alpha 255 opaque) and RRGGBB for the others. Exit status 1 when the picture is refused, 2 for
// wrong arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "foundation/text/string.h"
#include "ui/graphics/bitmap.h"
#include "ui/graphics/picture_files.h"

namespace {

void PrintPixels(const Bitmap& picture, bool with_alpha) {
    std::printf("%d %d\n", picture.Width(), picture.Height());
    for (int y = 0; y < picture.Height(); ++y) {
        const uint8_t* row = picture.Row(y);
        for (int x = 0; x < picture.Width(); ++x) {
            const uint8_t* pixel = row + static_cast<size_t>(x) * picture.Depth();
            if (with_alpha)
                std::printf("%02x%02x%02x%02x", pixel[2], pixel[1], pixel[0], 255 - pixel[3]);
            else
                std::printf("%02x%02x%02x", pixel[2], pixel[1], pixel[0]);
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::optional<Bitmap> picture;
    bool png = std::strcmp(argv[1], "png") == 0;
    if (png) {
        std::optional<String> bytes = String::LoadFile(argv[2]);
        if (!bytes) return 1;
        int max_width = argc > 4 ? std::atoi(argv[3]) : 0;
        int max_height = argc > 4 ? std::atoi(argv[4]) : 0;
        picture = LoadPng(bytes->View(), max_width, max_height);
    } else if (std::strcmp(argv[1], "picture") == 0) {
        picture = LoadPictureFile(argv[2]);
    } else {
        return 2;
    }
    if (!picture) {
        std::printf("refused\n");
        return 1;
    }
    if (picture->Depth() < (png ? 4 : 3)) return 1;
    PrintPixels(*picture, png);
    return 0;
}

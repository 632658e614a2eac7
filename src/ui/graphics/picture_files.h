#pragma once
// Reading pictures: 24-bit BMP and TGA files (desktop background, skins, picture folders), PNG data
// (glyphs, product pictures, pictures sent by remote clients) and the scrambled form in which the
// pictures delivered with the program may be stored. Every reader checks the sizes in a header
// against the bytes present and refuses a picture that does not fit; nothing is reported.
#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/text/string.h"
#include "ui/graphics/bitmap.h"

// Whether LoadPictureFile expects the scrambled form when a caller asks for it (on by default).
void SetImageScrambled(bool scrambled);
bool ImageScrambled();

// A BMP or TGA file as a new 3-byte bitmap (4 for a 32-bit TGA); nullopt when the file cannot be
// read or holds something else. With scrambled_form the bytes are unscrambled first while the
// switch is on, and every picture is read as 24 bits, bottom-up.
std::optional<Bitmap> LoadPictureFile(const char* path, bool scrambled_form = false);
// The same reader over bytes already in memory.
std::optional<Bitmap> DecodePicture(std::string_view bytes, bool scrambled_form = false);
// A picture held in memory: BMP of 24 bits, or a TGA of 24 or 32 bits whose width and height each
// lie between 512 and 4096.
std::optional<Bitmap> BitmapFromMemory(std::string_view bytes);

// The scrambled form: a four-byte key, then the picture bytes each combined with a key stream.
// Scrambling and unscrambling are the same transform; the key travels in the header.
String ScramblePicture(std::string_view picture, uint32_t key);

// Width and height from a PNG header; nullopt unless the data begins with the signature and a
// readable header.
struct PictureSize {
    int width = 0, height = 0;
};
std::optional<PictureSize> PngSize(std::string_view data);

// Decodes a PNG into a 4-byte bitmap (bytes blue, green, red, transparency: 255 - alpha). A max
// of 0 means the picture's own size; a max that is then negative or above 2048 becomes 2048. A
// larger picture is reduced to fit, aspect kept, by an area average that keeps transparency right.
// nullopt for damaged data or a zero result.
std::optional<Bitmap> LoadPng(std::string_view data, int max_width = 0, int max_height = 0);
// A Base64 PNG at its own size (remote clients send pictures this way).
std::optional<Bitmap> LoadPngBase64(std::string_view text);

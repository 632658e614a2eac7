#pragma once
// The picture bytes that follow control code 33 in a print job: PNG bytes, or PNG bytes in Base64
// text as the outside callers and templates pass them.
#include <optional>
#include <string_view>

#include "ui/graphics/bitmap.h"

std::optional<Bitmap> DecodePictureData(std::string_view data);

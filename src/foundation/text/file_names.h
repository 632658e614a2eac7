#pragma once
// Making texts safe to use as file names.
#include <string_view>

#include "foundation/text/string.h"

// text without '/', '\\', '?', '%', '*', ':', '|', '"', '<', '>', '\n', '\r' and '\t'.
[[nodiscard]] String SanitizeFileName(std::string_view text);

#pragma once
// Byte encodings beside the String methods (UrlEncode ... Unscramble, declared with String).
#include <optional>
#include <string_view>

#include "foundation/text/string.h"

// Two upper-case hexadecimal digits per byte.
[[nodiscard]] String HexEncodeUpper(std::string_view bytes);
// The bytes of an even number of hexadecimal digits, at most max_bytes of them. Anything else
// queues "Hexadecimal sequence invalid." and gives nullopt.
[[nodiscard]] std::optional<String> HexDecode(std::string_view text, int max_bytes);
// Backslash 'x' and two hexadecimal digits become that byte and two backslashes one; any other
// backslash is kept and the byte after it read normally.
[[nodiscard]] String DecodeEscapes(std::string_view text);

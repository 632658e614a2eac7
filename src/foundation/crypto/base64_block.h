#pragma once
// Base64 (RFC 4648 alphabet, '=' padding, no line breaks) for the keys and signatures of this
// folder; OpenSSL does the coding.
#include <optional>
#include <string_view>

#include "foundation/text/string.h"

[[nodiscard]] String Base64OfBytes(std::string_view bytes);
// The bytes of a Base64 text, or nullopt when its length is not a multiple of 4 or it holds a
// character outside the alphabet.
[[nodiscard]] std::optional<String> BytesOfBase64(std::string_view text);

#pragma once
// Byte sequences typed in a driver's settings: a backslash, the letter x and two hexadecimal digits
// is that byte, two backslashes are one, and a backslash before anything else stays a backslash.
#include <cstddef>
#include <string>
#include <string_view>

// The decoded bytes, at most limit of them.
std::string DecodeEscapedSequence(std::string_view text, size_t limit = 64);

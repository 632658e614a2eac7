#pragma once
// The printable encoding of binary values in the text forms of a tree: each 3 bytes become 4
// characters of a 64-character alphabet, least significant bits first; a final 1 or 2 bytes give 2
// or 3 characters, with no padding.
#include <string_view>

#include "foundation/text/string.h"

int BinaryTextLength(int byte_count);
String EncodeBinaryText(std::string_view bytes);
// Appends the encoding to buffer and returns the end.
char* WriteBinaryText(std::string_view bytes, char* buffer);
// Decoding stops at the end or at the first byte outside the alphabet; bytes that receive no bits
// stay 0. A text whose length leaves 1 when divided by 4 decodes to nothing.
String DecodeBinaryText(std::string_view text);

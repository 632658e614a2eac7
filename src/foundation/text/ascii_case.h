#pragma once
// Case of the ASCII letters alone, whatever the locale: every other value is returned as it is.
#include <cstdint>

constexpr uint32_t AsciiUpper(uint32_t c) noexcept { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }
constexpr uint32_t AsciiLower(uint32_t c) noexcept { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

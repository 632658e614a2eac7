/*
 * Converts between hex text and bytes for tests; the text must be plain digit pairs without
 * spaces, and an odd last digit is dropped.
 */
#pragma once
// Test helpers: bytes from hexadecimal text and back.
#include <string>
#include <string_view>

#include "foundation/text/string.h"

inline String FromHex(std::string_view hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return String(bytes.data(), static_cast<int>(bytes.size()));
}

inline std::string ToHex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

// For containers with data() and size(); elements must be one byte wide, as the element count is
// used as the length.
template <typename Array>
std::string ToHex(const Array& bytes) {
    return ToHex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

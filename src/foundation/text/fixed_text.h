#pragma once
// Filling the fixed text fields of records and images: a char array that always ends in zero.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

// Copies text into field, cut to leave room for the terminating zero, the rest zero-filled.
template <size_t N>
void SetFixedText(char (&field)[N], std::string_view text) {
    static_assert(N > 0);
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

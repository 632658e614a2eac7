#pragma once
// Filling the fixed text fields of typed records.
#include <algorithm>
#include <cstring>
#include <string_view>

// Copies text into a record's text field, cut to its width and NUL-padded.
template <size_t N>
void CopyField(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

#pragma once
// Small helpers for filling the text fields of typed records.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "foundation/text/string.h"

// Copies text into a record's text field, cut to leave room for the terminating zero.
template <size_t N>
void SetRecordText(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// The time of the print clock as records keep it: "%02d:%02d".
String CurrentHourText();

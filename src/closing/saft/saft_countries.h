#pragma once
// The two-letter country codes of ISO 3166-1.
#include <string_view>

// True for an assigned code (upper case).
[[nodiscard]] bool IsIso3166Alpha2(std::string_view code);

#pragma once
// The two-letter country codes of ISO 3166-1.
#include <span>
#include <string_view>

// Every code, in alphabetical order.
std::span<const std::string_view> Iso3166Alpha2Codes();
// True for an assigned code (upper case).
[[nodiscard]] bool IsIso3166Alpha2(std::string_view code);

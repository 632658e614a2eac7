#pragma once
// File-name style patterns: '*' matches any run of characters (also none), '?' exactly one, any
// other character itself (case-sensitive).
#include <string_view>

bool WildcardMatch(std::string_view pattern, std::string_view text) noexcept;

#pragma once
// Metaphone sound keys: words that sound alike in English get the same key, for searching names
// as they are heard.
#include <string_view>

#include "foundation/text/string.h"

// The key of word's letters (at most 71 of them, others ignored); encoding stops once the key holds
// max_length characters (a final two-character code can leave one more). "" when word has no
// letter. The digit 0 stands for "TH".
[[nodiscard]] String Metaphone(std::string_view word, int max_length = 128);

#include "foundation/text/wildcard.h"

bool WildcardMatch(std::string_view pattern, std::string_view text) noexcept {
    size_t p = 0, t = 0;
    // The latest '*' and the text position it is tried at: on a mismatch the star takes one more
    // character, which gives the same answers as trying every position in turn.
    size_t star = std::string_view::npos, star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            while (p < pattern.size() && pattern[p] == '*') ++p;
            star = p;
            star_text = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

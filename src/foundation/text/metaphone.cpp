#include "foundation/text/metaphone.h"

#include <cctype>
#include <string>

namespace {

constexpr size_t kMaxLetters = 71;

bool IsVowel(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U'; }
bool IsFrontVowel(char c) { return c == 'E' || c == 'I' || c == 'Y'; }

// The upper-cased letters of word after the prefix and final-S rules.
std::string PrepareLetters(std::string_view word) {
    std::string letters;
    for (char c : word) {
        if (letters.size() == kMaxLetters) break;
        if (std::isalpha(static_cast<unsigned char>(c)))
            letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (letters.size() >= 2) {
        char a = letters[0], b = letters[1];
        if ((a == 'A' && b == 'E') || ((a == 'G' || a == 'K' || a == 'P') && b == 'N') ||
            (a == 'W' && b == 'R'))
            letters.erase(0, 1);
        else if (a == 'W' && b == 'H')
            letters.erase(1, 1);
    }
    if (!letters.empty() && letters[0] == 'X') letters[0] = 'S';
    if (!letters.empty() && letters.back() == 'S') letters.pop_back();
    return letters;
}

}  // namespace

String Metaphone(std::string_view word, int max_length) {
    std::string letters = PrepareLetters(word);
    int length = static_cast<int>(letters.size());
    auto at = [&](int i) { return i >= 0 && i < length ? letters[i] : ' '; };
    String key;
    for (int n = 0; n < length; ++n) {
        if (key.Length() >= max_length) break;
        char c = letters[n];
        char prev = at(n - 1), next = at(n + 1), after = at(n + 2), after2 = at(n + 3);
        if (IsVowel(c)) {
            if (n == 0) key.AppendChar(c);
            continue;
        }
        if (c == next) continue;  // a doubled letter is encoded once, by its second occurrence
        const char* code = "";
        switch (c) {
            case 'B':
                code = n == length - 1 && prev == 'M' ? "" : "B";
                break;
            case 'C':
                if (n >= 2 && prev == 'S' && IsFrontVowel(next))
                    code = "";
                else if (n >= 1 && next == 'I' && after == 'A')
                    code = "X";
                else if (IsFrontVowel(next))
                    code = "S";
                else if (n >= 2 && prev == 'S')
                    code = "K";
                else if (next == 'H')
                    code = n >= 1 || IsVowel(after) ? "X" : "K";
                else if (prev == 'C')
                    code = "C";
                else
                    code = "K";
                break;
            case 'D':
                code = next == 'G' && IsFrontVowel(after) ? "J" : "T";
                break;
            case 'F':
            case 'J':
            case 'L':
            case 'M':
            case 'N':
            case 'R':
                key.AppendChar(c);
                continue;
            case 'G': {
                bool silent = (next == 'H' && after != ' ' && !IsVowel(after)) ||
                              (next == 'N' && n == length - 2) ||
                              (next == 'N' && after == 'E' && after2 == 'D' && n + 3 == length - 1);
                if (silent || (prev == 'D' && IsFrontVowel(next)))
                    code = "";
                else if (prev == 'G')
                    code = "K";
                else
                    code = IsFrontVowel(next) ? "J" : "K";
                break;
            }
            case 'H':
                if ((IsVowel(prev) && !IsVowel(next)) || prev == 'C' || prev == 'S' || prev == 'P' ||
                    prev == 'T' || prev == 'G')
                    code = "";
                else
                    code = "H";
                break;
            case 'K':
                code = prev == 'C' ? "" : "K";
                break;
            case 'P':
                code = next == 'H' ? "F" : "P";
                break;
            case 'Q':
                code = "K";
                break;
            case 'S':
                code = (n >= 2 && next == 'I' && (after == 'O' || after == 'A')) || next == 'H' ? "X" : "S";
                break;
            case 'T':
                if (n >= 2 && next == 'I' && (after == 'O' || after == 'A'))
                    code = "X";
                else if (next == 'H')
                    code = n == 0 && after != ' ' && !IsVowel(after) ? "T" : "0";
                else if (n < length - 3 && next == 'C' && after == 'H')
                    code = "";
                else
                    code = "T";
                break;
            case 'V':
                code = "F";
                break;
            case 'W':
            case 'Y':
                if (IsVowel(next)) key.AppendChar(c);
                continue;
            case 'X':
                code = "KS";
                break;
            case 'Z':
                code = "S";
                break;
            default:
                break;
        }
        key.AppendText(code);
    }
    return key;
}

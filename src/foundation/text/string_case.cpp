// The String operations that read bytes as UTF-8 characters: case folding, case-insensitive
// comparison and code-page conversion.
#include "foundation/codepage/code_pages.h"

#include "foundation/text/ascii_case.h"
#include "foundation/text/string.h"

namespace {

// Decodes the next character of text and advances past it; a byte that does not start a valid
// sequence is the character of that byte value.
uint32_t TakeChar(std::string_view& text) {
    Utf8Char c = Utf8Decode(text);
    if (!c.valid || c.length < 1) {
        uint32_t byte = static_cast<unsigned char>(text.front());
        text.remove_prefix(1);
        return byte;
    }
    text.remove_prefix(c.length);
    return c.code_point;
}

String MapCase(std::string_view text, uint32_t (*map)(uint32_t)) {
    String result;
    while (!text.empty()) {
        // A run of ASCII bytes maps byte for byte, into room made for the whole run at once.
        size_t run = 0;
        while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80) ++run;
        if (run == 0) {
            result.AppendCodePoint(map(TakeChar(text)));
            continue;
        }
        const int start = result.Length();
        result.Resize(start + static_cast<int>(run));
        char* out = result.Buffer() + start;
        for (size_t i = 0; i < run; ++i) out[i] = static_cast<char>(map(static_cast<unsigned char>(text[i])));
        text.remove_prefix(run);
    }
    return result;
}

}  // namespace

String String::ToUpper() const { return MapCase(View(), ToUpperUnicode); }

String String::ToLower() const { return MapCase(View(), ToLowerUnicode); }

bool String::EqualsNoCase(const String& other) const {
    std::string_view a = View(), b = other.View();
    while (!a.empty() && !b.empty()) {
        // Two ASCII bytes are two whole characters, whose cases are ASCII's own.
        const unsigned char p = static_cast<unsigned char>(a[0]), q = static_cast<unsigned char>(b[0]);
        if (p < 0x80 && q < 0x80) {
            if (p != q && AsciiLower(p) != AsciiLower(q)) return false;
            a.remove_prefix(1);
            b.remove_prefix(1);
            continue;
        }
        uint32_t x = TakeChar(a), y = TakeChar(b);
        if (x != y && ToLowerUnicode(x) != ToLowerUnicode(y) && ToUpperUnicode(x) != ToUpperUnicode(y))
            return false;
    }
    return a.empty() && b.empty();
}

int String::CompareNoCase(const String& other) const {
    std::string_view a = View(), b = other.View();
    while (!a.empty() && !b.empty()) {
        uint32_t x = ToUpperUnicode(TakeChar(a)), y = ToUpperUnicode(TakeChar(b));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.empty() && b.empty()) return 0;
    return a.empty() ? -1 : 1;
}

String String::ConvertCodePage(const char* source, const char* target) const {
    String converted = ::ConvertCodePage(View(), source ? source : "", target ? target : "");
    int nul = converted.Find(std::string_view("\0", 1));
    if (nul >= 0) converted.Resize(nul);
    return converted;
}

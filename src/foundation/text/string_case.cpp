// The String operations that read bytes as UTF-8 characters: case folding, case-insensitive
// comparison and code-page conversion.
#include "foundation/codepage/code_pages.h"
#include "foundation/text/string.h"

namespace {

unsigned char AsciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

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
    while (!text.empty()) result.AppendCodePoint(map(TakeChar(text)));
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

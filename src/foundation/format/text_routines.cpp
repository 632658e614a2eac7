#include "foundation/format/text_routines.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/text/ascii_case.h"

void CopyBounded(char* dst, const char* src, size_t size) {
    if (!dst || size == 0) return;
    size_t n = 0;
    if (src)
        while (n + 1 < size && src[n]) ++n;
    if (n) std::memmove(dst, src, n);
    dst[n] = '\0';
}

void FormatBounded(char* dst, size_t size, const char* format, ...) {
    if (!dst || size == 0) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(dst, size, format, args);
    va_end(args);
}

void AppendBounded(char* dst, const char* src, size_t size) {
    if (!dst || size == 0) return;
    size_t used = strnlen(dst, size);
    if (used >= size) {
        dst[size - 1] = '\0';
        return;
    }
    CopyBounded(dst + used, src, size - used);
}

bool IsAllDigits(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsAllAlpha(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

bool IsBlank(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

void TrimRight(char* text) noexcept {
    size_t n = std::strlen(text);
    while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= ' ') --n;
    text[n] = '\0';
}

void TrimLeft(char* text) noexcept {
    size_t skip = 0;
    while (text[skip] && static_cast<unsigned char>(text[skip]) <= ' ') ++skip;
    if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
}

void Trim(char* text) noexcept {
    TrimRight(text);
    TrimLeft(text);
}

void StripControlChars(char* text) noexcept {
    char* out = text;
    for (char* in = text; *in; ++in)
        if (static_cast<unsigned char>(*in) >= 32) *out++ = *in;
    *out = '\0';
}

void ReplaceChar(char* text, char from, char to) noexcept {
    if (!text || !from) return;
    for (; *text; ++text)
        if (*text == from) *text = to;
}

int CountChar(std::string_view text, char c) noexcept {
    return static_cast<int>(std::count(text.begin(), text.end(), c));
}

String SpacesToBackslashes(std::string_view text) {
    String result(text);
    if (result.IsEmpty()) return result;
    char* bytes = result.Buffer();
    std::replace(bytes, bytes + result.Length(), ' ', '\\');
    return result;
}

// The program runs in the "C" locale, where only ASCII letters have another case.
int StrNCaseCmp(const char* a, const char* b, size_t n) noexcept {
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x == y) {
            if (!x) return 0;
            continue;
        }
        if (!x || !y) return !x ? -1 : 1;
        const int ca = AsciiUpper(x), cb = AsciiUpper(y);
        if (ca != cb) return ca - cb;
    }
    return 0;
}

int StrCaseCmp(const char* a, const char* b) noexcept { return StrNCaseCmp(a, b, static_cast<size_t>(-1)); }

void ToUpper(char* text) noexcept {
    for (; *text; ++text) {
        unsigned char c = static_cast<unsigned char>(*text);
        *text = static_cast<char>(AsciiUpper(c));
    }
}

void ToLower(char* text) noexcept {
    for (; *text; ++text) {
        unsigned char c = static_cast<unsigned char>(*text);
        *text = static_cast<char>(AsciiLower(c));
    }
}

TextPlace TextPosition(std::string_view text, int n) noexcept {
    TextPlace place{0, 0};
    int end = std::min<int>(n, static_cast<int>(text.size()));
    for (int i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++place.line;
            place.column = 0;
        } else {
            ++place.column;
        }
    }
    return place;
}

int OffsetOfLineColumn(std::string_view text, int line, int column) noexcept {
    size_t at = 0;
    for (; line > 0 && at < text.size(); ++at)
        if (text[at] == '\n') --line;
    for (; column > 0 && at < text.size() && text[at] != '\n'; --column) ++at;
    return static_cast<int>(at);
}

namespace {

std::string_view Field(std::string_view record, int start, int width) {
    if (start < 1 || width <= 0 || static_cast<size_t>(start - 1) >= record.size()) return {};
    return record.substr(start - 1, width);
}

}  // namespace

long FieldToInt(std::string_view record, int start, int width) {
    // The field is copied out, so the record itself is never touched.
    String field(Field(record, start, width));
    return std::strtol(field.CStr(), nullptr, 10);
}

String CopyField(std::string_view record, int start, int width) {
    String field(Field(record, start, width));
    return field.Trim();
}

uint8_t* CopyStrided(uint8_t* dst, const uint8_t* src, int count, int length, int dst_step,
                     int src_step) noexcept {
    for (int i = 0; i < count; ++i, dst += dst_step, src += src_step) std::memcpy(dst, src, length);
    return dst;
}

void ReverseBytes(void* buffer, size_t n) noexcept {
    auto* bytes = static_cast<uint8_t*>(buffer);
    std::reverse(bytes, bytes + n);
}

uint8_t ReverseBits8(uint8_t b) noexcept {
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

int PopCount(uint32_t w) noexcept { return std::popcount(w); }

/*
 * Converts bytes to and from URL, Base64, Ascii85, hexadecimal and backslash-escaped text. Each
 * conversion is one pass from left to right that builds a new String and leaves its input alone.
 * The decoders share HexDigit and DecodeBase64Groups, but differ on bad input: HexDecode queues an
 * error, the Base64 decoders return an empty String for a wrong length, and UrlDecode and
 * DecodeEscapes carry on with what they can read.
 */
#include "foundation/codecs/encodings.h"

#include "foundation/messages/message_queue.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"

namespace {

// The position of a character is its 6-bit value; Base64Value is the inverse and must change with
// it.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

// Accepts both cases and gives -1 for anything else, which callers test before combining two
// digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Characters outside the alphabet (the padding too) count as 0.
unsigned Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}

// Decodes groups of four characters, handing every byte to append; the number of '=' among the
// last two characters, or -1 when the length is wrong.
template <typename Append>
int DecodeBase64Groups(std::string_view text, Append append) {
    // One terminating zero byte is tolerated and does not count towards the length.
    if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    if (text.empty() || text.size() % 4 != 0) return -1;
    for (size_t at = 0; at < text.size(); at += 4) {
        // Four 6-bit values make 24 bits: "TWFu" gives 19, 22, 5 and 46, together 0x4D616E, which
        // is handed on as "Man".
        unsigned value = Base64Value(text[at]) << 18 | Base64Value(text[at + 1]) << 12 |
                         Base64Value(text[at + 2]) << 6 | Base64Value(text[at + 3]);
        append(static_cast<unsigned char>(value >> 16));
        append(static_cast<unsigned char>(value >> 8));
        append(static_cast<unsigned char>(value));
    }
    // Padding characters decoded as zero bits, so append has received that many surplus bytes and
    // the caller must cut them: "TQ==" hands over three bytes and returns 2.
    return (text[text.size() - 1] == '=') + (text[text.size() - 2] == '=');
}

}  // namespace

String String::UrlEncode() const {
    String out;
    for (int i = 0; i < Length(); ++i) {
        unsigned char c = Byte(i);
        if (IsUnreserved(c)) {
            out.AppendChar(static_cast<char>(c));
        } else {
            // A byte outside the unreserved set becomes three characters, for example 0xE9 becomes
            // %E9 and a space %20.
            out.AppendChar('%').AppendChar(kUpperDigits[c >> 4]).AppendChar(kUpperDigits[c & 15]);
        }
    }
    return out;
}

String String::UrlDecode() const {
    String out;
    std::string_view text = View();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out.AppendChar(' ');
            continue;
        }
        if (c != '%') {
            out.AppendChar(c);
            continue;
        }
        // A '%' that ends the text stands for itself.
        if (i + 1 >= text.size()) {
            out.AppendChar('%');
            break;
        }
        char first = text[i + 1];
        // A doubled '%' gives one, and both are used up.
        if (first == '%') {
            out.AppendChar('%');
            i += 1;
            continue;
        }
        // The two bytes after the '%' are taken whatever they are.
        char second = i + 2 < text.size() ? text[i + 2] : '\0';
        // Skips what was taken: two bytes normally, or one when the text ends right after the
        // first.
        i += i + 2 < text.size() ? 2 : 1;
        int high = HexDigit(first);
        // Without a leading hexadecimal digit only the first byte is kept, so "%zq" gives "z".
        if (high < 0) {
            out.AppendChar(first);
            continue;
        }
        int low = HexDigit(second);
        // One valid digit is a value by itself: "%4g" gives byte 4, while "%41" gives 4 * 16 + 1 =
        // 65, "A".
        int value = low < 0 ? high : high * 16 + low;
        // A zero value adds nothing to the output, so "%00" disappears.
        if (value != 0) out.AppendChar(static_cast<char>(value));
    }
    return out;
}

String String::Base64Encode() const {
    String out;
    const int n = Length();
    if (n == 0) return out;
    // Four characters for every three bytes or part of three, written into a text sized once.
    out.Resize((n + 2) / 3 * 4);
    char* to = out.Buffer();
    for (int at = 0; at < n; at += 3) {
        // Missing bytes of the last group stay zero bits, and '=' marks their places: the single
        // byte "M" gives "TQ==".
        unsigned value = Byte(at) << 16;
        if (at + 1 < n) value |= Byte(at + 1) << 8;
        if (at + 2 < n) value |= Byte(at + 2);
        *to++ = kBase64Alphabet[value >> 18 & 63];
        *to++ = kBase64Alphabet[value >> 12 & 63];
        *to++ = at + 1 < n ? kBase64Alphabet[value >> 6 & 63] : '=';
        *to++ = at + 2 < n ? kBase64Alphabet[value & 63] : '=';
    }
    return out;
}

// Repeats the length check of DecodeBase64Groups because the buffer is sized before decoding. The
// callback writes through a bare pointer, and three bytes per group fill the buffer exactly.
String String::Base64Decode() const {
    std::string_view text = View();
    if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    if (text.empty() || text.size() % 4 != 0) return String();
    String out;
    out.Resize(static_cast<int>(text.size() / 4 * 3));
    char* to = out.Buffer();
    int padding = DecodeBase64Groups(text, [&](unsigned char byte) { *to++ = static_cast<char>(byte); });
    // Still reachable after the check above: when a second zero byte ends the text, the helper
    // removes that too and finds a wrong length.
    if (padding < 0) return String();
    out.Resize(out.Length() - padding);
    return out;
}

// Hands each decoded byte to AppendCodePoint as a code point of its own, so the output grows as it
// goes instead of being sized beforehand.
String String::Base64DecodeToUtf8() const {
    if (Length() <= 3) return String();
    String out;
    int padding = DecodeBase64Groups(View(), [&](unsigned char byte) { out.AppendCodePoint(byte); });
    if (padding < 0) return String();
    out.Resize(std::max(0, out.Length() - padding));
    return out;
}

String String::Ascii85Encode(bool line_breaks) const {
    String out;
    int n = Length();
    int since_break = 0;
    int at = 0;
    for (; at + 4 <= n; at += 4) {
        uint32_t value = uint32_t{Byte(at)} << 24 | uint32_t{Byte(at + 1)} << 16 |
                         uint32_t{Byte(at + 2)} << 8 | Byte(at + 3);
        // Four zero bytes shorten to a single 'z'; this applies to whole groups only.
        if (value == 0) {
            out.AppendChar('z');
            since_break += 1;
        } else {
            char digits[5];
            // Digits in base 85 come out last first, so the array is filled from the end; '!'
            // stands for 0.
            for (int d = 4; d >= 0; --d, value /= 85) digits[d] = static_cast<char>(value % 85 + '!');
            out.AppendBytes(digits, 5);
            since_break += 5;
        }
        // Tested after whole groups, so a group is never split: lines of five-character groups
        // break at 65.
        if (line_breaks && since_break >= 64) {
            out.AppendChar('\n');
            since_break = 0;
        }
    }
    int rest = n - at;
    if (rest > 0) {
        uint32_t value = 0;
        // A tail of one to three bytes is filled up with zeros, and only rest + 1 digits are
        // written: one zero byte gives "!!".
        for (int k = 0; k < 4; ++k) value = value << 8 | (k < rest ? Byte(at + k) : 0);
        char digits[5];
        for (int d = 4; d >= 0; --d, value /= 85) digits[d] = static_cast<char>(value % 85 + '!');
        out.AppendBytes(digits, rest + 1);
    }
    return out;
}

String String::HexLower() const {
    String out;
    for (int i = 0; i < Length(); ++i)
        out.AppendChar(kLowerDigits[Byte(i) >> 4]).AppendChar(kLowerDigits[Byte(i) & 15]);
    return out;
}

String HexEncodeUpper(std::string_view bytes) {
    String out;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        out.AppendChar(kUpperDigits[byte >> 4]).AppendChar(kUpperDigits[byte & 15]);
    }
    return out;
}

std::optional<String> HexDecode(std::string_view text, int max_bytes) {
    String out;
    // A negative max_bytes counts as 0, and then only empty text is accepted. Comparing as size_t
    // keeps the doubling from overflowing an int.
    bool valid = text.size() % 2 == 0 && text.size() <= 2 * static_cast<size_t>(std::max(max_bytes, 0));
    for (size_t at = 0; valid && at < text.size(); at += 2) {
        int high = HexDigit(text[at]), low = HexDigit(text[at + 1]);
        // The byte appended after a bad digit is never seen, since the loop stops and the output
        // is dropped.
        valid = high >= 0 && low >= 0;
        out.AppendChar(static_cast<char>(high * 16 + low));
    }
    if (!valid) {
        QueueError(ErrorType::Syntax, Translate("Hexadecimal sequence invalid."));
        return std::nullopt;
    }
    return out;
}

String DecodeEscapes(std::string_view text) {
    String out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            // Pairs are consumed before the 'x' form is looked at, so two backslashes followed by
            // x41 give one backslash and the plain text x41.
            if (text[i + 1] == '\\') {
                out.AppendChar('\\');
                ++i;
                continue;
            }
            // The escape counts only when both digits are present; otherwise the backslash is
            // copied and 'x' is read as an ordinary character.
            if (text[i + 1] == 'x' && i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 &&
                HexDigit(text[i + 3]) >= 0) {
                out.AppendChar(static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3])));
                i += 3;
                continue;
            }
        }
        out.AppendChar(text[i]);
    }
    return out;
}

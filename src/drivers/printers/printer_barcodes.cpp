#include "drivers/printers/printer_barcodes.h"

#include <algorithm>
#include <array>
#include <climits>

#include "documents/barcodes/code128_widths.h"

namespace {

constexpr uint8_t kSwitchToC = 99;
constexpr uint8_t kSwitchToB = 100;
constexpr uint8_t kStartB = 104;
constexpr uint8_t kStartC = 105;
constexpr int kStop = 106;

// The content characters of the symbols 95 to 105 in set B: control characters, so that a content
// byte 1 gives FNC1 (102).
constexpr std::array<uint8_t, 11> kControlCharacters = {0, 3, 2, 5, 12, 4, 10, 1, 26, 27, 28};

// Narrow (1) and wide (2) elements of the digits 0 to 9.
constexpr const char* kInterleavedWidths[10] = {"11221", "21112", "12112", "22111", "11212",
                                                "21211", "12211", "11122", "21121", "12121"};

std::optional<uint8_t> SetBValue(uint8_t c) {
    if (c >= 32 && c <= 126) return static_cast<uint8_t>(c - 32);
    for (size_t i = 0; i < kControlCharacters.size(); ++i)
        if (kControlCharacters[i] == c) return static_cast<uint8_t>(95 + i);
    return std::nullopt;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Draws the elements (bar first) of one pattern from module column x; returns the next column.
int DrawElements(Bitmap& picture, const char* widths, int x, int module, bool narrowing, bool bar_first) {
    bool bar = bar_first;
    for (const char* w = widths; *w; ++w, bar = !bar) {
        int units = *w - '0';
        if (bar) {
            int right = x + units * module - 1 - (narrowing ? 1 : 0);
            if (right >= x) picture.FillRect(x, 0, right, picture.Height() - 1, 0);
        }
        x += units * module;
    }
    return x;
}

}  // namespace

std::optional<std::vector<Code128Symbol>> EncodePrinterCode128(std::string_view content) {
    // The characters that have a symbol, with their set-B values, side by side.
    struct Character {
        uint8_t byte;
        uint8_t value;
    };
    std::vector<Character> text;
    text.reserve(content.size());
    for (char ch : content) {
        auto c = static_cast<uint8_t>(ch);
        if (std::optional<uint8_t> value = SetBValue(c)) text.push_back({c, *value});
    }
    const int n = static_cast<int>(text.size());
    if (n == 0) return std::nullopt;

    // The fewest symbols that code the rest from position p on, in set B and in set C. Staying in
    // the set is tried before switching, and a tie keeps the first choice, so the sequence is the
    // first shortest one an exhaustive search (Start B first) would find.
    auto pair_at = [&](int p) { return p + 1 < n && IsDigit(text[p].byte) && IsDigit(text[p + 1].byte); };
    struct Rest {
        int in_b;
        int in_c;
    };
    std::vector<Rest> rest(static_cast<size_t>(n) + 2, Rest{0, 0});
    for (int p = n - 1; p >= 0; --p) {
        Rest& here = rest[p];
        here.in_b = 1 + rest[p + 1].in_b;
        if (p > 0 && pair_at(p)) here.in_b = std::min(here.in_b, 2 + rest[p + 2].in_c);
        here.in_c = 1 + here.in_b;
        if (pair_at(p)) here.in_c = std::min(here.in_c, 1 + rest[p + 2].in_c);
    }

    bool set_c = pair_at(0) && rest[0].in_c < rest[0].in_b;
    // The start symbol and as many more as the chosen set's count says.
    std::vector<Code128Symbol> symbols;
    symbols.reserve(1 + static_cast<size_t>(set_c ? rest[0].in_c : rest[0].in_b));
    symbols.push_back({set_c ? kStartC : kStartB, false});
    for (int p = 0; p < n;) {
        if (set_c) {
            if (pair_at(p) && 1 + rest[p + 2].in_c == rest[p].in_c) {
                symbols.push_back(
                    {static_cast<uint8_t>((text[p].byte - '0') * 10 + (text[p + 1].byte - '0')), false});
                p += 2;
            } else {
                symbols.push_back({kSwitchToB, true});
                set_c = false;
            }
        } else if (1 + rest[p + 1].in_b == rest[p].in_b) {
            symbols.push_back({text[p].value, false});
            ++p;
        } else {
            symbols.push_back({kSwitchToC, true});
            set_c = true;
        }
    }
    return symbols;
}

int Code128Checksum(const std::vector<Code128Symbol>& symbols) {
    if (symbols.empty()) return 0;
    int64_t sum = symbols[0].value;
    for (size_t i = 1; i < symbols.size(); ++i) sum += static_cast<int64_t>(i) * symbols[i].value;
    return static_cast<int>(sum % 103);
}

String EscPosCode128(std::string_view content) {
    std::optional<std::vector<Code128Symbol>> symbols = EncodePrinterCode128(content);
    if (!symbols) return String();
    std::string body;
    bool set_c = symbols->front().value == kStartC;
    body += set_c ? "{C" : "{B";
    for (size_t i = 1; i < symbols->size(); ++i) {
        const Code128Symbol& symbol = (*symbols)[i];
        if (symbol.is_switch) {
            bool to_c = symbol.value == kSwitchToC;
            if (to_c != set_c) body += to_c ? "{C" : "{B";
            set_c = to_c;
        } else if (set_c) {
            body.push_back(static_cast<char>(symbol.value));
        } else if (symbol.value < 95) {
            char c = static_cast<char>(symbol.value + 32);
            if (c == '{') body.push_back('{');
            body.push_back(c);
        } else {
            switch (symbol.value) {
                case 102:
                    body += "{1";
                    break;
                case 97:
                    body += "{2";
                    break;
                case 96:
                    body += "{3";
                    break;
                case 100:
                    body += "{4";
                    break;
                default:
                    break;  // no printer form
            }
        }
    }
    if (body.size() > 255) return String();
    String command("\x1d\x6b\x49");
    command.AppendChar(static_cast<char>(body.size()));
    command.Append(std::string_view(body));
    return command;
}

String EscPosInterleaved2of5(std::string_view content) {
    if (content.empty() || content.size() > 255) return String();
    String command("\x1d\x6b\x46");
    command.AppendChar(static_cast<char>(content.size()));
    command.Append(content);
    return command;
}

std::optional<Bitmap> Code128Picture(std::string_view content, int bar_height, int module, bool narrowing) {
    if (content.empty() || content.size() > 32 || module <= 0 || bar_height <= 0) return std::nullopt;
    std::optional<std::vector<Code128Symbol>> symbols = EncodePrinterCode128(content);
    if (!symbols) return std::nullopt;
    std::vector<int> values;
    for (const Code128Symbol& symbol : *symbols) values.push_back(symbol.value);
    values.push_back(Code128Checksum(*symbols));
    values.push_back(kStop);

    Bitmap picture(module * (11 * static_cast<int>(values.size()) + 2), bar_height * module, 1);
    picture.Clear(255);
    int x = 0;
    for (int value : values) x = DrawElements(picture, kCode128Widths[value], x, module, narrowing, true);
    return picture;
}

std::optional<Bitmap> Interleaved2of5Picture(std::string_view content, int bar_height, int module,
                                             bool narrowing) {
    if (content.empty() || content.size() % 2 != 0 || module <= 0 || bar_height <= 0) return std::nullopt;
    if (!std::all_of(content.begin(), content.end(), [](char c) { return IsDigit(static_cast<uint8_t>(c)); }))
        return std::nullopt;
    const int digits = static_cast<int>(content.size());
    Bitmap picture(module * (7 * digits + 8), bar_height * (module + 1), 1);
    picture.Clear(255);
    int x = DrawElements(picture, "1111", 0, module, narrowing, true);
    for (int i = 0; i < digits; i += 2) {
        const char* bars = kInterleavedWidths[content[i] - '0'];
        const char* spaces = kInterleavedWidths[content[i + 1] - '0'];
        char both[11] = {};
        for (int e = 0; e < 5; ++e) {
            both[2 * e] = bars[e];
            both[2 * e + 1] = spaces[e];
        }
        x = DrawElements(picture, both, x, module, narrowing, true);
    }
    DrawElements(picture, "211", x, module, narrowing, true);
    return picture;
}

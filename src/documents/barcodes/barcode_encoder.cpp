/*
 * Turns the content of a linear barcode into runs of dark and light modules and hands them to an
 * emitter as bars, digits or a caption. LayOutBarcode first places the shape in output
 * coordinates; EncodeBarcode then works from that layout, with a Runner carrying the x position
 * from one run to the next. Padding, check digits and the choice of Code 128 sets are settled on
 * the content before its bars are drawn. The layout must outlive the run, since the Runner keeps a
 * reference to it.
 */
#include "documents/barcodes/barcode_encoder.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

#include "documents/barcodes/code128_widths.h"

namespace {

// LayOutBarcode multiplies these sizes by the shape's scale and the render scale. The table is
// indexed by the raw barcode type, so its order is tied to the type numbers.
struct Geometry {
    double bar_height, guard_height, module_width;
};

// Millimetres at scale 1, by barcode type.
constexpr Geometry kGeometry[] = {
    {22.85, 25.93, 0.33},
    {18.23, 21.31, 0.33},
    {13.0, 16.0, 0.3},
    {13.0, 16.0, 0.3},
};

// Left-hand odd parity (L) patterns of EAN digits; R is their complement, G is R reversed.
constexpr int kEanL[10] = {0x0D, 0x19, 0x13, 0x3D, 0x23, 0x31, 0x2F, 0x3B, 0x37, 0x0B};
// Per first digit of an EAN-13, which of digits 2-7 use G (bit 5 is digit 2).
constexpr int kEanParity[10] = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};

// The mask drops the higher bits that the complement also sets. For 0, 0001101 becomes 1110010.
int EanR(int digit) { return ~kEanL[digit] & 0x7F; }
// Bit 0 of R lands in bit 6 and so on. For 0, 1110010 becomes 0100111.
int EanG(int digit) {
    int r = EanR(digit), g = 0;
    for (int i = 0; i < 7; ++i)
        if (r & (1 << i)) g |= 1 << (6 - i);
    return g;
}

constexpr int kCode128Stop = 106;
// Codes just the next character in the other of sets A and B; the current set stays in force.
constexpr int kCode128Shift = 98;

// Modules of a width string as a bit pattern, first module highest.
int WidthPattern(const char* widths, int& modules) {
    // Elements alternate between bar and space, starting with a bar: "212222" gives 11011001100
    // and 11 modules. The count is handed back because the stop symbol is wider than the others.
    int pattern = 0;
    modules = 0;
    bool bar = true;
    for (const char* w = widths; *w; ++w, bar = !bar)
        for (int i = 0; i < *w - '0'; ++i, ++modules) pattern = (pattern << 1) | (bar ? 1 : 0);
    return pattern;
}

// Interleaved 2 of 5 widths (1 narrow, 2 wide) of each digit's five elements.
constexpr const char* kInterleaved[10] = {"11221", "21112", "12112", "22111", "11212",
                                          "21211", "12211", "11122", "21121", "12121"};

// Draws one symbol from left to right, or right to left when mirrored, so the order of the Modules
// calls is the order of the symbol's parts.
class Runner {
  public:
    Runner(const BarcodeLayout& layout, BarcodeEmitter& emitter)
        : layout_(layout), emitter_(emitter), x_(layout.x) {}

    // The low count bits of pattern, first module highest; bars reach bottom (0: the normal
    // bottom); a digit character is written under these modules.
    void Modules(int pattern, int count, double bottom, int character) {
        double start = x_;
        double run_start = 0;
        int run = 0;
        // Neighbouring dark modules are joined into one bar: 1101 gives a bar of two modules and a
        // bar of one. Nothing is joined across two calls.
        for (int i = count - 1; i >= 0; --i) {
            if (pattern & (1 << i)) {
                if (run++ == 0) run_start = x_;
            } else if (run) {
                EmitBar(run_start, run, bottom);
                run = 0;
            }
            x_ += layout_.module_width;
        }
        // Only a light module closes a bar inside the loop, so one that ends with the pattern is
        // still open here.
        if (run) EmitBar(run_start, run, bottom);
        emitter_.Reached(x_);
        if (layout_.human_readable && character >= '0' && character <= '9')
            emitter_.Digit((start + x_) / 2, character - '0');
    }
    double X() const { return x_; }

  private:
    void EmitBar(double from, int modules, double bottom) {
        double width = modules * layout_.module_width;
        // A mirrored symbol advances leftwards, so from is the bar's right end: from 10 with two
        // modules of -0.5, the bar has left 9 and width 1.
        double left = width < 0 ? from + width : from;
        emitter_.Bar(left, std::fabs(width), bottom == 0 ? layout_.bar_bottom : bottom);
    }

    const BarcodeLayout& layout_;
    BarcodeEmitter& emitter_;
    double x_;
};

// Other characters are skipped and digits beyond the limit dropped without notice: "12-34" with
// limit 3 gives 1, 2, 3.
std::vector<int> ContentDigits(const String& content, size_t limit) {
    std::vector<int> digits;
    for (char c : content.View())
        if (c >= '0' && c <= '9' && digits.size() < limit) digits.push_back(c - '0');
    return digits;
}

// Expects the 13 or 8 digits that EanDigits returns. With both quiet zones the widths are
// 11+3+42+5+42+3+7 = 113 modules for EAN-13 and 7+3+28+5+28+3+7 = 81 for EAN-8.
void EncodeEan(const std::vector<int>& digits, const BarcodeLayout& layout, Runner& run) {
    bool ean13 = digits.size() == 13;
    int half = ean13 ? 6 : 4;
    const int* left = ean13 ? digits.data() + 1 : digits.data();
    // The first digit of an EAN-13 has no bars; it shows in which left digits use G. For 5 the
    // mask 0x19 is 011001, so digits 3, 4 and 7 use G. The left half of an EAN-8 is all L.
    int parity = ean13 ? kEanParity[digits[0]] : 0;
    run.Modules(0, ean13 ? 11 : 7, 0, ean13 ? '0' + digits[0] : 0);
    run.Modules(0b101, 3, layout.guard_bottom, 0);
    for (int i = 0; i < half; ++i) {
        bool g = parity & (1 << (half - 1 - i));
        run.Modules(g ? EanG(left[i]) : kEanL[left[i]], 7, 0, '0' + left[i]);
    }
    run.Modules(0b01010, 5, layout.guard_bottom, 0);
    for (int i = 0; i < half; ++i) run.Modules(EanR(left[half + i]), 7, 0, '0' + left[half + i]);
    run.Modules(0b101, 3, layout.guard_bottom, 0);
    run.Modules(0, 7, 0, 0);
}

// Digits are coded in pairs and an unpaired last one would be left out, hence the even count from
// Interleaved2of5Digits.
void EncodeInterleaved(const std::vector<int>& digits, Runner& run) {
    run.Modules(0, 10, 0, 0);
    run.Modules(0b1010, 4, 0, 0);
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        const char* bars = kInterleaved[digits[i]];
        const char* spaces = kInterleaved[digits[i + 1]];
        // The pair's first digit sets the bar widths, the second the spaces between them. Each has
        // three narrow and two wide elements, so a pair fills 14 modules.
        int pattern = 0, modules = 0;
        for (int e = 0; e < 5; ++e) {
            for (int w = 0; w < bars[e] - '0'; ++w, ++modules) pattern = (pattern << 1) | 1;
            for (int w = 0; w < spaces[e] - '0'; ++w, ++modules) pattern <<= 1;
        }
        // The halves serve to centre each digit under its own seven modules. A wide bar lying on
        // the cut comes out as two touching bars, as in "03", where it covers modules 7 and 8.
        run.Modules(pattern >> 7, 7, 0, '0' + digits[i]);
        run.Modules(pattern & 0x7F, 7, 0, '0' + digits[i + 1]);
    }
    run.Modules(0b1101, 4, 0, 0);
    run.Modules(0, 10, 0, 0);
}

// ---- Code 128 set choice ----

enum CodeSet { kSetA = 0, kSetB = 1, kSetC = 2 };
// Stands for text that cannot be coded; far enough below INT_MAX that adding a few symbols cannot
// overflow.
constexpr int kNoCost = INT_MAX / 4;

// Finds the shortest coding by dynamic programming over position and current set. It keeps only a
// view of the text, which must outlive the planner.
class Code128Planner {
  public:
    // Fills the cost table from the end of the text backwards, so that every step looks only at
    // positions already known.
    explicit Code128Planner(std::string_view text) : text_(text), memo_(text.size() * 3 + 6, 0) {
        for (size_t p = text.size(); p-- > 0;)
            for (int set = kSetA; set <= kSetC; ++set) memo_[p * 3 + set] = Best(p, set).cost;
    }

    // Symbols needed to code the text from position p on in set (start and check not counted).
    int Cost(size_t p, int set) const { return p >= text_.size() ? 0 : memo_[p * 3 + set]; }

    // The next move. Shift and Switch both code the character in the named set, but only Switch
    // makes it the current one.
    struct Step {
        int cost = kNoCost;
        enum { Stay, Shift, Switch } kind = Stay;
        int set = kSetA;
    };

    // Only a lower cost replaces the candidate, so ties prefer Stay, then Shift, then Switch. The
    // result depends on later table entries alone, so Code128Symbols can ask again on its way
    // forward and get the same choice.
    Step Best(size_t p, int set) const {
        Step best;
        if (Fits(p, set)) best = {Add(1, Cost(p + Unit(set), set)), Step::Stay, set};
        if (set != kSetC) {
            int other = set == kSetA ? kSetB : kSetA;
            if (Fits(p, other)) {
                int cost = Add(2, Cost(p + 1, set));
                if (cost < best.cost) best = {cost, Step::Shift, other};
            }
        }
        for (int target = kSetA; target <= kSetC; ++target) {
            if (target == set || !Fits(p, target)) continue;
            int cost = Add(2, Cost(p + Unit(target), target));
            if (cost < best.cost) best = {cost, Step::Switch, target};
        }
        return best;
    }

    // Needs p inside the text. Set C wants two digits in a row, so a lone last digit does not fit.
    // Bytes from 128 up fit no set, which makes the whole text uncodable.
    bool Fits(size_t p, int set) const {
        unsigned char c = static_cast<unsigned char>(text_[p]);
        switch (set) {
            case kSetA:
                return c < 96;
            case kSetB:
                return c >= 32 && c < 128;
            default:
                return p + 1 < text_.size() && std::isdigit(c) &&
                       std::isdigit(static_cast<unsigned char>(text_[p + 1]));
        }
    }
    // Valid only where Fits holds. In set A the control characters follow the printable ones: 'A'
    // (65) gives 33, a tab (9) gives 73. In set C the pair "47" gives 47.
    int Value(size_t p, int set) const {
        unsigned char c = static_cast<unsigned char>(text_[p]);
        if (set == kSetC) return (c - '0') * 10 + (text_[p + 1] - '0');
        if (set == kSetA && c < 32) return c + 64;
        return c - 32;
    }
    static int Unit(int set) { return set == kSetC ? 2 : 1; }

  private:
    // Keeps the cost of an uncodable rest at exactly kNoCost, so the comparison in Code128Symbols
    // recognises it.
    static int Add(int a, int b) { return b >= kNoCost ? kNoCost : a + b; }

    std::string_view text_;
    std::vector<int> memo_;
};

}  // namespace

// Uses the first length - 1 digits, filled with zeros on the left, and computes the check digit
// itself; a further digit in the content is ignored. For length 8, "12" gives 0,0,0,0,0,1,2 and
// the sum 2*3 + 1 = 7, so the check digit is 3.
std::vector<int> EanDigits(const String& content, int length) {
    std::vector<int> digits = ContentDigits(content, length - 1);
    digits.insert(digits.begin(), length - 1 - digits.size(), 0);
    int sum = 0;
    for (int i = 0; i < length - 1; ++i) sum += digits[length - 2 - i] * (i % 2 == 0 ? 3 : 1);
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
    digits.push_back((10 - sum % 10) % 10);
    return digits;
}

std::vector<int> Interleaved2of5Digits(const String& content) {
    std::vector<int> digits = ContentDigits(content, 14);
    if (digits.empty()) digits = {0, 0};
    // The zero goes in front so that the number keeps its value: "123" becomes 0123.
    if (digits.size() % 2) digits.insert(digits.begin(), 0);
    return digits;
}

// Picks the cheapest start set, then replays the planner's choices. "1234" starts in set C and
// gives 105, 12, 34 and the check (105 + 1*12 + 2*34) % 103 = 82. An empty text gives only start A
// and its check.
std::optional<std::vector<int>> Code128Symbols(const String& content) {
    std::string_view text = content.View();
    Code128Planner planner(text);
    int start = kSetA;
    for (int set = kSetB; set <= kSetC; ++set)
        if (planner.Cost(0, set) < planner.Cost(0, start)) start = set;
    if (planner.Cost(0, start) >= kNoCost) return std::nullopt;
    std::vector<int> symbols{103 + start};
    int set = start;
    for (size_t p = 0; p < text.size();) {
        Code128Planner::Step step = planner.Best(p, set);
        switch (step.kind) {
            case Code128Planner::Step::Stay:
                symbols.push_back(planner.Value(p, set));
                p += Code128Planner::Unit(set);
                break;
            case Code128Planner::Step::Shift:
                symbols.push_back(kCode128Shift);
                symbols.push_back(planner.Value(p, step.set));
                p += 1;
                break;
            case Code128Planner::Step::Switch:
                // The codes run against the set numbers: 101 selects A, 100 B and 99 C.
                symbols.push_back(101 - step.set);
                set = step.set;
                symbols.push_back(planner.Value(p, set));
                p += Code128Planner::Unit(set);
                break;
        }
    }
    int check = symbols[0];
    // The start symbol and the first data symbol both weigh 1; the weight then grows by one per
    // symbol.
    for (size_t i = 1; i < symbols.size(); ++i) check += static_cast<int>(i) * symbols[i];
    symbols.push_back(check % 103);
    return symbols;
}

BarcodeLayout LayOutBarcode(const ShapeBarcode& barcode, Vec2 render_scale, Vec2 offset, bool whole_pixels) {
    // An unknown type takes entry 0, in step with EncodeBarcode, which draws it as EAN-13.
    int type = barcode.barcode_type >= 0 && barcode.barcode_type <= 3 ? barcode.barcode_type : 0;
    const Geometry& g = kGeometry[type];
    BarcodeLayout layout;
    layout.x = offset.x + barcode.point.x * render_scale.x;
    layout.module_width = g.module_width * std::fabs(barcode.scale.x) * render_scale.x;
    layout.top = offset.y + barcode.point.y * render_scale.y;
    double bar = g.bar_height * barcode.scale.y * render_scale.y;
    double guard = g.guard_height * barcode.scale.y * render_scale.y;
    if (whole_pixels) {
        layout.x = std::round(layout.x);
        layout.top = std::round(layout.top);
        // Whole modules from a whole start put the bar edges on pixel borders: 0.33 at 8 pixels
        // per unit is 2.64 and becomes 3.
        layout.module_width = std::max(1.0, std::round(layout.module_width));
        bar = std::max(1.0, std::round(bar));
        guard = std::max(2.0, std::round(guard));
    }
    // The sign comes back only after rounding, as the minimum of 1 would otherwise swallow a
    // negative width.
    if (barcode.scale.x < 0) layout.module_width = -layout.module_width;
    layout.bar_bottom = layout.top + bar;
    layout.guard_bottom = layout.top + guard;
    // The text is limited by the guard bars' overhang and by twice a digit's seven modules: with
    // heights 22.85 and 25.93 and module 0.33, the smaller of 5.544 and 4.62.
    layout.text_size = std::min(1.8 * (guard - bar), 14 * std::fabs(layout.module_width));
    layout.color = barcode.color;
    layout.human_readable = barcode.human_readable;
    return layout;
}

bool EncodeBarcode(const ShapeBarcode& barcode, const BarcodeLayout& layout, BarcodeEmitter& emitter) {
    std::optional<std::vector<int>> code128;
    auto type = static_cast<BarcodeType>(barcode.barcode_type);
    if (type == BarcodeType::Code128) {
        // Code 128 is the one type that can fail, so it is coded before Begin; callers rely on an
        // untouched emitter when the result is false.
        code128 = Code128Symbols(barcode.content);
        if (!code128) return false;
    }
    emitter.Begin(layout);
    Runner run(layout, emitter);
    switch (type) {
        case BarcodeType::Ean8:
            EncodeEan(EanDigits(barcode.content, 8), layout, run);
            break;
        case BarcodeType::Code128: {
            run.Modules(0, 10, 0, 0);
            for (int value : *code128) {
                int modules = 0;
                int pattern = WidthPattern(kCode128Widths[value], modules);
                run.Modules(pattern, modules, 0, 0);
            }
            int modules = 0;
            int stop = WidthPattern(kCode128Widths[kCode128Stop], modules);
            run.Modules(stop, modules, 0, 0);
            run.Modules(0, 10, 0, 0);
            // Both quiet zones have been passed by now, so this is the middle of the whole symbol.
            if (layout.human_readable) emitter.Caption((layout.x + run.X()) / 2, barcode.content);
            break;
        }
        case BarcodeType::Interleaved2of5:
            EncodeInterleaved(Interleaved2of5Digits(barcode.content), run);
            break;
        default:
            EncodeEan(EanDigits(barcode.content, 13), layout, run);
            break;
    }
    return true;
}

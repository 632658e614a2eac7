#include "foundation/format/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kZero = 1e-6;
// Room for the widest fixed text of a double: 309 integer digits, the sign, the point and the
// decimals below.
constexpr int kMostFixedDecimals = 64;
constexpr int kFixedTextRoom = 320 + kMostFixedDecimals;

// The text printf's "%.*f" gives (the shortest correctly rounded digits, ties to even), without
// its format parsing.
std::string_view FixedDigits(double x, int decimals, char (&buffer)[kFixedTextRoom]) {
    const std::to_chars_result end =
        std::to_chars(buffer, buffer + kFixedTextRoom, x, std::chars_format::fixed, decimals);
    return {buffer, static_cast<size_t>(end.ptr - buffer)};
}

}  // namespace

double RoundHalfAway(double x) {
    if (std::fabs(x) <= kZero) return 0;
    return std::trunc(x > 0 ? x + 0.5 : x - 0.5);
}

double RoundToMultiple(double x, double step) {
    if (std::fabs(x) <= kZero) return 0;
    return step * RoundHalfAway(x / step);
}

int RoundToInt(double x) { return static_cast<int>(x > 0 ? x + 0.5 : x - 0.5); }

double IncludedTax(double amount, double rate_percent) {
    return RoundHalfAway(amount - amount / (rate_percent * 0.01 + 1));
}

double PowerOfTen(int n) {
    static constexpr double kTable[] = {1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1,
                                        1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7};
    if (n >= -8 && n <= 7) return kTable[n + 8];
    return std::pow(10.0, n);
}

int64_t PowerOfTen64(int n) {
    int64_t result = 1, base = 10;
    for (; n > 0; n >>= 1) {
        if (n & 1) result *= base;
        if (n > 1) base *= base;
    }
    return result;
}

int CountDigits(int64_t value) {
    int digits = 0;
    for (uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value); v; v /= 10)
        ++digits;
    return digits;
}

String FormatFixed(double x, int decimals) {
    if (decimals < 0) decimals = 0;
    String text;
    if (std::fabs(x) < PowerOfTen(-(decimals + 1))) {
        text = "0.";
        for (int i = 0; i < decimals; ++i) text.AppendChar('0');
    } else if (decimals > kMostFixedDecimals || !std::isfinite(x)) {
        text = String::Format("%.*f", decimals, x);
    } else {
        char buffer[kFixedTextRoom];
        text = String(FixedDigits(x, decimals, buffer));
    }
    if (text.Length() > 0 && text[text.Length() - 1] == '.') text.Resize(text.Length() - 1);
    return text;
}

String FormatCompact(double x) {
    if (std::fabs(x) < 1e-8) return "0";
    if (!std::isfinite(x)) return String::Format("%.8f", x);
    char buffer[kFixedTextRoom];
    std::string_view text = FixedDigits(x, 8, buffer);
    while (!text.empty() && text.back() == '0') text.remove_suffix(1);
    if (!text.empty() && text.back() == '.') text.remove_suffix(1);
    return String(text);
}

int64_t ParseInt64(const char* text) { return text ? std::strtoll(text, nullptr, 10) : 0; }

String FormatInt64(int64_t value) { return String::Format("%lld", static_cast<long long>(value)); }

String FormatInt64Padded(int64_t value, int width) {
    return String::Format("%0*lld", width, static_cast<long long>(value));
}

String FormatIntBase(int value, int base) { return String::Format(base == 10 ? "%d" : "%X", value); }

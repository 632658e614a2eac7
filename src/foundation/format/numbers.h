#pragma once
// Rounding and number texts. Amounts and quantities are doubles; values within 1e-6 of zero count
// as zero. Money is rounded with RoundMoney (foundation/format/money.h) alone.
#include <cstdint>
#include <string_view>

#include "foundation/text/string.h"

// Halves away from zero; 0 when abs(x) <= 1e-6.
double RoundHalfAway(double x);
// step * RoundHalfAway(x / step); 0 when abs(x) <= 1e-6.
double RoundToMultiple(double x, double step);
// x + 0.5 (x > 0) or x - 0.5, truncated toward zero.
int RoundToInt(double x);
// The tax included in a gross amount at rate percent, rounded half away from zero.
double IncludedTax(double amount, double rate_percent);
// 10^n (exact from a table for -8..7).
double PowerOfTen(int n);
int64_t PowerOfTen64(int n);
// Number of decimal digits of value (0 for 0).
int CountDigits(int64_t value);

// "%.*f" with decimals digits, a trailing '.' removed. A value below 10^-(decimals+1) in magnitude
// is written as "0." and decimals zeros, without a sign.
[[nodiscard]] String FormatFixed(double x, int decimals);
// Up to 8 decimals with trailing zeros (and a trailing '.') removed; "0" below 1e-8.
[[nodiscard]] String FormatCompact(double x);

// Base-10 64-bit parse by the standard library (leading spaces skipped, stops at the first
// non-digit, 0 when there is none).
int64_t ParseInt64(const char* text);
[[nodiscard]] String FormatInt64(int64_t value);
// Zero-padded to width ("%0*lld").
[[nodiscard]] String FormatInt64Padded(int64_t value, int width);
// Decimal when base is 10, else upper-case hexadecimal.
[[nodiscard]] String FormatIntBase(int value, int base);

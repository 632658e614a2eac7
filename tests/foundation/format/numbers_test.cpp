#include "foundation/format/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

TEST(Rounding, HalvesGoAwayFromZeroAndTinyValuesAreZero) {
    struct Case {
        double x, expected;
    } cases[] = {{-2.5, -3}, {2.5, 3}, {0.0000009, 0}, {-0.0000009, 0}, {1.4999, 1}, {-1.2, -1}};
    for (auto c : cases) EXPECT_EQ(RoundHalfAway(c.x), c.expected) << c.x;
    EXPECT_DOUBLE_EQ(RoundToMultiple(7.3, 0.5), 7.5);
    EXPECT_EQ(RoundToMultiple(0.0000001, 5), 0);
    EXPECT_EQ(RoundToInt(-2.5), -3);
    EXPECT_EQ(RoundToInt(2.49), 2);
    EXPECT_EQ(IncludedTax(123, 23), 23);
}

TEST(Numbers, PowersAndDigits) {
    EXPECT_DOUBLE_EQ(PowerOfTen(-8), 1e-8);
    EXPECT_DOUBLE_EQ(PowerOfTen(7), 1e7);
    EXPECT_DOUBLE_EQ(PowerOfTen(12), 1e12);
    EXPECT_EQ(PowerOfTen64(0), 1);
    EXPECT_EQ(PowerOfTen64(18), 1000000000000000000LL);
    EXPECT_EQ(CountDigits(0), 0);
    EXPECT_EQ(CountDigits(-12345), 5);
    EXPECT_EQ(CountDigits(INT64_MIN), 19);
}

TEST(Numbers, FixedAndCompactTexts) {
    struct Case {
        double x;
        int decimals;
        const char* text;
    } cases[] = {{-0.0004, 2, "0.00"}, {-0.004, 2, "-0.00"}, {3.0, 0, "3"},
                 {2.345, 1, "2.3"},    {0.0, 0, "0"},        {-1.5, 3, "-1.500"}};
    for (auto c : cases) EXPECT_EQ(FormatFixed(c.x, c.decimals), c.text) << c.x;
    EXPECT_EQ(FormatCompact(1.5), "1.5");
    EXPECT_EQ(FormatCompact(2.0), "2");
    EXPECT_EQ(FormatCompact(100), "100");
    EXPECT_EQ(FormatCompact(0.000000001), "0");
    EXPECT_EQ(FormatCompact(-0.125), "-0.125");
}

// Amounts that lie on or next to a rounding tie, tiny and huge ones: the digits are printf's.
TEST(Numbers, FixedTextsRoundAsPrintfDoes) {
    const double values[] = {0.125,
                             0.375,
                             2.5,
                             -2.5,
                             1.005,
                             1.015,
                             0.045,
                             -0.045,
                             2.675,
                             1e15 + 0.5,
                             123456789.125,
                             -0.0,
                             1e-7,
                             -1e-7,
                             9999999999.995,
                             1e300,
                             -1.7976931348623157e308,
                             5e-324,
                             0.1 + 0.2,
                             1234.5678};
    for (double x : values) {
        for (int decimals : {0, 1, 2, 3, 8}) {
            char expected[512];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, x);
            if (std::fabs(x) < PowerOfTen(-(decimals + 1))) continue;  // written as zeros
            EXPECT_EQ(FormatFixed(x, decimals), expected) << x << " to " << decimals;
        }
        if (std::fabs(x) < 1e-8) continue;
        char compact[512];
        std::snprintf(compact, sizeof compact, "%.8f", x);
        std::string trimmed = compact;
        trimmed.erase(trimmed.find_last_not_of('0') + 1);
        if (trimmed.back() == '.') trimmed.pop_back();
        EXPECT_EQ(FormatCompact(x), trimmed) << x;
    }
}

TEST(Numbers, IntegerTexts) {
    EXPECT_EQ(ParseInt64(" -9007199254740993x"), -9007199254740993LL);
    EXPECT_EQ(ParseInt64(nullptr), 0);
    EXPECT_EQ(FormatInt64(-5), "-5");
    EXPECT_EQ(FormatInt64Padded(42, 6), "000042");
    EXPECT_EQ(FormatIntBase(255, 16), "FF");
    EXPECT_EQ(FormatIntBase(255, 10), "255");
}

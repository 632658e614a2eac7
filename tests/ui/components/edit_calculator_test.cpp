#include "ui/components/edit_calculator.h"

#include <gtest/gtest.h>

#include "foundation/format/numbers.h"

namespace {

// Runs keys through a calculator as a field does: the shown value is re-read from its text.
double Calculate(const char* keys, int precision = 2, int max_chars = 127) {
    EditCalculator calculator;
    calculator.Start();
    EditCalculator::Field field{precision, max_chars};
    double v = 0;
    for (const char* p = keys; *p; ++p) {
        v = calculator.Key(v, static_cast<unsigned char>(*p), field);
        v = String(FormatFixed(v, precision)).ToDouble();
    }
    return v;
}

TEST(EditCalculator, ChainsOperationsAndPercentages) {
    struct Case {
        const char* keys;
        double expected;
    };
    const Case cases[] = {
        {"12.567", 12.56},                                            // the third decimal is ignored
        {"12.56+3\r", 15.56}, {"200*10%", 20},                        // a percentage of the accumulator
        {"200+10%", 220},                                             // the accumulator taken whole
        {"12.56+10%", 13.82}, {"12.56-10%", 11.30}, {"7/0\r", 0},     // division by zero leaves the divisor
        {"9/2=", 4.5},        {"5\\", -5},          {"5+3*2\r", 16},  // applied in the order typed
        {"123\b", 0},         {"12%", 0},  // a percentage without an operator clears
        {"12?3", 123},                     // a character without meaning keeps the digits going
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(Calculate(c.keys), c.expected) << c.keys;
}

TEST(EditCalculator, PercentageKeepsTheFullResult) {
    EditCalculator calculator;
    calculator.Start();
    EditCalculator::Field field;
    double v = 0;
    for (char c : std::string("12.56+10")) v = calculator.Key(v, c, field);
    v = calculator.Key(v, '%', field);
    EXPECT_NEAR(v, 13.816, 1e-9);
    EXPECT_TRUE(calculator.IsFresh());
}

TEST(EditCalculator, DigitsStopAtTheFieldLimits) {
    EXPECT_DOUBLE_EQ(Calculate("12345", 2, 3), 123);
    EXPECT_DOUBLE_EQ(Calculate("1.239", 1), 1.2);
    // After a result the first digit starts a new number.
    EXPECT_DOUBLE_EQ(Calculate("2+2\r7"), 7);
}

}  // namespace

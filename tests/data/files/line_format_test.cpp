#include "data/files/line_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "foundation/time/calendar.h"
#include "table_fixture.h"

namespace {

struct LineCase {
    Sample sample;
    std::string line;
};

}  // namespace

TEST(LineFormat, WritesEveryTypeInExactlyItsWidthAndReadsItBack) {
    auto def = SampleDef();
    LineFormat format(*def);
    ASSERT_EQ(format.LineLength(), 6 + 10 + 10 + 10 + 1 + 2);
    const int christmas = DateToDay(2023, 12, 25);
    // Fields: code (6), name (10), price (10), day (10), paid (1), count (2).
    const LineCase cases[] = {
        {{1, "ab", 2.5, christmas, true, 150},
         "     1"
         "ab        "
         "      2.50"
         "12/25/2023"
         "T"
         ";P"},
        {{2, "", 0, 0, false, 99},
         "     2"
         "          "
         "      0.00"
         "01/01/1901"
         "F"
         "99"},
        {{3, "x", -1234.5, christmas, false, 5},
         "     3"
         "x         "
         "  -1234.50"
         "12/25/2023"
         "F"
         " 5"},
        {{4, "", 1e-7, 0, false, 0},
         "     4"
         "          "
         "      0.00"
         "01/01/1901"
         "F"
         " 0"},
        {{999999, "abcdefghij", 9999999.99, 0, true, 16383},
         "999999"
         "abcdefghij"
         "9999999.99"
         "01/01/1901"
         "T"
         "\xB9\xB9"},
    };
    for (const LineCase& c : cases) {
        String record = RecordOf(*def, c.sample);
        String line = format.Line(record.CStr());
        EXPECT_EQ(std::string(line.View()), c.line + "\r\n") << c.sample.code;
        EXPECT_FALSE(format.FieldThatDoesNotFit(record.CStr()));
        String back;
        back.Resize(def->RecordSize());
        format.ReadLine(line.View().substr(0, format.LineLength()), back.Buffer());
        Sample read = SampleOf(*def, back.View());
        EXPECT_EQ(read.code, c.sample.code);
        EXPECT_EQ(read.name, c.sample.name);
        EXPECT_NEAR(read.price, c.sample.price, 0.005);
        EXPECT_EQ(read.day, c.sample.day);
        EXPECT_EQ(read.paid, c.sample.paid);
        EXPECT_EQ(read.count, c.sample.count);
    }
}

TEST(LineFormat, ReadsDatesInEveryFormAndBlanksAsNothing) {
    auto def = SampleDef();
    LineFormat format(*def);
    const int christmas = DateToDay(2023, 12, 25);
    const std::pair<std::string, int> dates[] = {
        {"12/25/2023", christmas}, {"2023-12-25", christmas}, {std::to_string(christmas), christmas},
        {"          ", 0},         {"02/30/2023", 0},         {"13/01/2023", 0},
    };
    for (const auto& [text, day] : dates) {
        std::string line = "     7" + std::string(10, ' ') + std::string(10, ' ') + text;
        line.resize(10 + 10 + 10 + 6, ' ');
        line += "F 0";
        String record;
        record.Resize(def->RecordSize());
        format.ReadLine(line, record.Buffer());
        EXPECT_EQ(SampleOf(*def, record.View()).day, day) << text;
    }
}

TEST(LineFormat, TextsLoseTheirLineBreaksAndShortLinesReadAsEmpty) {
    auto def = SampleDef();
    LineFormat format(*def);
    String line = format.Line(RecordOf(*def, {5, "a\r\nb", 1, 0, true, 1}).CStr());
    EXPECT_EQ(line.Length(), format.LineLength() + 2);
    EXPECT_EQ(std::string(line.View().substr(6, 10)), "a  b      ");

    // Records that differ only beyond what the line shows give the same line.
    EXPECT_TRUE(format.SameLine(RecordOf(*def, {5, "ab", 1.001, 0, true, 1}).CStr(),
                                RecordOf(*def, {5, "ab", 1.004, 0, true, 1}).CStr()));
    EXPECT_FALSE(format.SameLine(RecordOf(*def, {5, "ab", 1, 0, true, 1}).CStr(),
                                 RecordOf(*def, {5, "ab", 1, 0, false, 1}).CStr()));

    // A line cut after the name: the remaining fields read as zero.
    String record;
    record.Resize(def->RecordSize());
    format.ReadLine("    12hello", record.Buffer());
    Sample read = SampleOf(*def, record.View());
    EXPECT_EQ(read.code, 12);
    EXPECT_EQ(read.name, "hello");
    EXPECT_EQ(read.price, 0.0);
    EXPECT_EQ(read.day, 0);
    EXPECT_FALSE(read.paid);
}

// A price is written as printf's "%10.2f" writes it: rounded from its exact value, halves to even,
// the sign of a negative that rounds to zero kept, and what lies within a millionth of zero as zero.
TEST(LineFormat, PricesAreTheTextThatPrintfGives) {
    auto def = SampleDef();
    LineFormat format(*def);
    const double prices[] = {0.125, 0.375, 2.675,       1.005,     -0.004,    -0.005, 1e-6,          -1e-6,
                             2e-6,  4.35,  1234567.895, -9999.995, 0.1 + 0.2, 5e-324, 123456.0 / 7.0};
    const auto expect_printf = [&](double price) {
        String record = RecordOf(*def, {1, "", price, 0, false, 0});
        char expected[32];
        std::snprintf(expected, sizeof expected, "%10.2f", std::fabs(price) <= 1e-6 ? 0.0 : price);
        EXPECT_EQ(std::string(format.Line(record.CStr()).View().substr(16, 10)), expected) << price;
    };
    for (double price : prices) expect_printf(price);
    // Whole cents and their neighbours, thirds, and the mills whose cent is rounded from a half.
    for (int cents = -30000; cents <= 30000; cents += 7) {
        const double price = cents / 100.0;
        expect_printf(price);
        expect_printf(std::nextafter(price, 1e9));
        expect_printf(std::nextafter(price, -1e9));
        expect_printf(cents / 300.0);
        expect_printf(cents / 1000.0 + 0.005);
    }
    for (double price : {0.05, 0.5, 2.5, -2.5, 9999999.99, -999999.99, 1e6 + 0.1, 1234567.125})
        expect_printf(price);
}

TEST(LineFormat, NumbersWithoutRoomAreRefusedAndNeverBreakTheLine) {
    auto def = SampleDef();
    LineFormat format(*def);
    const std::pair<Sample, int> too_wide[] = {
        {{1000000, "", 0, 0, false, 0}, 0},                                      // seven digits in N 6
        {{-100000, "", 0, 0, false, 0}, 0},                                      // the sign takes a place
        {{1, "", 1e7, 0, false, 0}, 2},                                          // 10000000.00 in M 7.2
        {{1, "", 9999999.996, 0, false, 0}, 2},                                  // rounds up to 1e7
        {{1, "", -1e6, 0, false, 0}, 2},                                         // -1000000.00
        {{1, "", DBL_MAX, 0, false, 0}, 2},      {{1, "", 0, -1, false, 0}, 3},  // before 1901
        {{1, "", std::nan(""), 0, false, 0}, 2},                                 // not a number
        {{1, "", 0, 80000, false, 0}, 3},                                        // after 2099
        {{1, "", 0, 0, false, 16384}, 5},  // 2^14 in two base-128 digits
        {{1, "", 0, 0, false, -10}, 5},    // negative and wider than E 2
    };
    for (const auto& [sample, field] : too_wide) {
        String record = RecordOf(*def, sample);
        EXPECT_EQ(format.FieldThatDoesNotFit(record.CStr()), field) << sample.code << " " << sample.count;
        String line = format.Line(record.CStr());
        EXPECT_EQ(line.Length(), format.LineLength() + 2);
        // The field without room is filled with stars, never with its value cut short.
        EXPECT_NE(line.View().find("**"), std::string_view::npos) << line.CStr();
    }
    // The widest numbers that still fit, with their signs.
    for (const Sample& sample :
         {Sample{-99999, "", -999999.99, 0, false, -9}, Sample{0, "", 9999999.994, 0, false, 0}}) {
        const String record = RecordOf(*def, sample);
        EXPECT_FALSE(format.FieldThatDoesNotFit(record.CStr())) << sample.code << " " << sample.price;
    }
    String record = RecordOf(*def, {1, "", 0, 0, false, -9});
    EXPECT_FALSE(format.FieldThatDoesNotFit(record.CStr()));
    EXPECT_EQ(std::string(format.Line(record.CStr()).View().substr(37, 2)), "-9");
}

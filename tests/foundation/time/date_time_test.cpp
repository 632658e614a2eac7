/*
 * Tests a point in time held as one signed count of nanoseconds from 1970, from which the calendar
 * fields are worked out. Of gathers the seven fields into one value, so a single comparison
 * catches a change in any of them. Set and the Add methods accept sums outside a field's range:
 * the excess rolls into the larger fields, and the result is held within 1901 to 2099.
 */
#include "foundation/time/date_time.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Fields {
    int year, month, day, hour, minute, second, nanosecond;
    friend bool operator==(const Fields&, const Fields&) = default;
    // GoogleTest finds this operator and uses it to print both dates when a comparison fails.
    friend std::ostream& operator<<(std::ostream& out, const Fields& f) {
        return out << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute << ":"
                   << f.second << "." << f.nanosecond;
    }
};

Fields Of(const DateTime& t) {
    return {t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(), t.Second(), t.Nanosecond()};
}

TEST(DateTimeTest, FieldsDeriveFromTheCountAndAreClamped) {
    EXPECT_EQ(Of(DateTime()), (Fields{1970, 1, 1, 0, 0, 0, 0}));
    // One nanosecond before 1970 belongs to the day before, so the fields must be rounded down and
    // not toward zero.
    DateTime before(-1);
    EXPECT_EQ(Of(before), (Fields{1969, 12, 31, 23, 59, 59, 999999999}));
    EXPECT_EQ(before.DayNumberValue(), 25201);
    EXPECT_EQ(before.SecondOfDay(), 86399);
    // A 64-bit count reaches from 1677 to 2262, further than the calendar, so its extremes are
    // moved to the ends of the range. The upper end is a whole second, without a fraction.
    EXPECT_EQ(Of(DateTime(INT64_MIN)), (Fields{1901, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(Of(DateTime(INT64_MAX)), (Fields{2099, 12, 31, 23, 59, 59, 0}));
    DateTime t;
    t.Set(2100, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(Of(t), (Fields{2099, 12, 31, 23, 59, 59, 0}));
    t.Set(1850, 6, 1, 0, 0, 0, 0);
    EXPECT_EQ(Of(t), (Fields{1901, 1, 1, 0, 0, 0, 0}));
}

TEST(DateTimeTest, SetRollsFieldsOver) {
    // Month 0 is December of the year before, so month -11 lies eleven months earlier still, in
    // January 2023. In the same way day 0 is the last day of the month before.
    struct Case {
        Fields in;
        Fields out;
    } cases[] = {
        {{2023, 13, 1, 0, 0, 0, 0}, {2024, 1, 1, 0, 0, 0, 0}},
        {{2023, 3, 0, 0, 0, 0, 0}, {2023, 2, 28, 0, 0, 0, 0}},
        {{2024, 0, 15, 0, 0, 0, 0}, {2023, 12, 15, 0, 0, 0, 0}},
        {{2024, -11, 1, 0, 0, 0, 0}, {2023, 1, 1, 0, 0, 0, 0}},
        {{2024, 2, 29, 23, 59, 60, 0}, {2024, 3, 1, 0, 0, 0, 0}},
        {{2024, 1, 1, 0, 0, 0, -1}, {2023, 12, 31, 23, 59, 59, 999999999}},
        {{1969, 12, 31, 12, 0, 0, 5}, {1969, 12, 31, 12, 0, 0, 5}},
    };
    for (const Case& c : cases) {
        DateTime t;
        t.Set(c.in.year, c.in.month, c.in.day, c.in.hour, c.in.minute, c.in.second, c.in.nanosecond);
        EXPECT_EQ(Of(t), c.out) << c.in;
    }
}

TEST(DateTimeTest, AddingGoesThroughTheFields) {
    DateTime t;
    t.Set(2023, 1, 31, 10, 0, 0, 0);
    t.AddMonths(1);
    // Only the month field is raised, and 31 February is then counted on past the 28th to 3 March.
    EXPECT_EQ(Of(t), (Fields{2023, 3, 3, 10, 0, 0, 0}));
    t.AddDays(-3);
    // Day 3 less 3 is day 0 of March, the last day of February.
    EXPECT_EQ(Of(t), (Fields{2023, 2, 28, 10, 0, 0, 0}));
    t.AddHours(14);
    EXPECT_EQ(Of(t), (Fields{2023, 3, 1, 0, 0, 0, 0}));
    t.AddNanoseconds(-1);
    EXPECT_EQ(Of(t), (Fields{2023, 2, 28, 23, 59, 59, 999999999}));
    t.AddYears(1);
    EXPECT_EQ(Of(t), (Fields{2024, 2, 28, 23, 59, 59, 999999999}));
    // The 14600 days are ten leap days short of 40 years, so the date becomes 18 February 2064.
    t.AddSeconds(int64_t{40} * 365 * 86400);  // far beyond int minutes of fields, no overflow
    EXPECT_EQ(t.Year(), 2064);
    EXPECT_EQ(t.WeekDay(), WeekDay(t.DayNumberValue()));
}

TEST(DateTimeTest, DayAndSecondSettersDropTheFraction) {
    DateTime t;
    t.Set(2024, 3, 5, 14, 30, 7, 123);
    t.SetDayNumber(DateToDay(2024, 1, 2));
    // The time of day survives a new day number, except for the 123 nanoseconds.
    EXPECT_EQ(Of(t), (Fields{2024, 1, 2, 14, 30, 7, 0}));
    t.SetSecondOfDay(3600);
    EXPECT_EQ(Of(t), (Fields{2024, 1, 2, 1, 0, 0, 0}));
    EXPECT_EQ(DateTime::FromDayAndSecond(kDayOf1970, 61).Ns(), 61 * kNanosPerSecond);
}

TEST(DateTimeTest, PackedStampsAndTexts) {
    // The low 47 bits count units of 65536 ns, and the bits above them count days from 1970.
    // Without the flag the 3 days are left out.
    uint64_t v = (uint64_t{3} << 47) | 1000;
    EXPECT_EQ(DateTime::FromPacked(v).Ns(), 1000 * 65536);
    // With the flag the day comes from the stamp and the second from the argument; the low bits
    // add nothing.
    DateTime with_day = DateTime::FromPacked(v, 10, true);
    EXPECT_EQ(with_day.DayNumberValue(), 3 + kDayOf1970);
    EXPECT_EQ(with_day.SecondOfDay(), 10);
    EXPECT_EQ(with_day.Nanosecond(), 0);

    DateTime t;
    t.Set(2024, 3, 5, 4, 5, 6, 789);
    EXPECT_EQ(std::string(t.FileStamp().View()), "05-03-2024_04.05.06.000789");
    EXPECT_EQ(std::string(t.NanosecondText().View()), "789");
    testing::internal::CaptureStdout();
    t.Print("at");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "at: 05/03/2024 04:05:06.000000789\n");
}

}  // namespace

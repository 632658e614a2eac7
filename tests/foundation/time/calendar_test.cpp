/*
 * Checks the conversions between day numbers, packed dates, Unix seconds, nanoseconds and texts.
 * Day numbers are the common ground: day 0 is 1 January 1901, and the tested range ends with 72683
 * on 31 December 2099. Failure has no single form: depending on the function it is day 0, 1
 * January 1970, an empty optional or a field moved to its limit.
 */
#include "foundation/time/calendar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const String& s) { return std::string(s.View()); }

TEST(CalendarTest, DayNumbersAndPackedDatesAgree) {
    // From 1901 to 2099 each fourth year is a leap year, 2000 included. Three plain years put 1
    // January 1904 at 3 * 365 = 1095, and 31 + 28 more days give 1154.
    struct Case {
        DayNumber day;
        int year, month, date;
    } cases[] = {
        {0, 1901, 1, 1},     {364, 1901, 12, 31}, {1095, 1904, 1, 1},
        {1154, 1904, 2, 29}, {25202, 1970, 1, 1}, {36218, 2000, 2, 29},
        {36219, 2000, 3, 1}, {44989, 2024, 3, 5}, {72683, 2099, 12, 31},
    };
    for (const Case& c : cases) {
        PackedDate packed = PackedDate::Of(c.year, c.month, c.date);
        EXPECT_EQ(DayToDate(c.day), packed) << c.day;
        EXPECT_EQ(DateToDay(packed), c.day) << c.year << "-" << c.month << "-" << c.date;
    }
    // The year fills the low 16 bits, 1970 being 0x07B2, and day and month take a byte each above
    // it.
    EXPECT_EQ(PackedDate::Of(1970, 1, 1).value, 0x010107B2u);
    // Every day of the range survives the round trip.
    for (DayNumber d = 0; d <= 72683; ++d) ASSERT_EQ(DateToDay(DayToDate(d)), d);
}

TEST(CalendarTest, InvalidDatesGiveDayZeroAndDaysRunIntoTheNextMonth) {
    // Day 0 is also the number of 1 January 1901, so the result alone does not tell that date from
    // an invalid one.
    EXPECT_EQ(DateToDay(1900, 12, 31), 0);
    EXPECT_EQ(DateToDay(2024, 13, 1), 0);
    EXPECT_EQ(DateToDay(2024, 0, 1), 0);
    EXPECT_EQ(DateToDay(2024, 5, 32), 0);
    // Day 31 passes even in February and is counted on from there, 3 days past the 28th.
    EXPECT_EQ(DateToDay(2023, 2, 31), DateToDay(2023, 3, 3));
    EXPECT_EQ(DaysInMonth(2, 2024), 29);
    EXPECT_EQ(DaysInMonth(2, 2023), 28);
    EXPECT_EQ(DaysInMonth(11, 2023), 30);
}

TEST(CalendarTest, WeekDaysAndNames) {
    EXPECT_EQ(WeekDay(0), 2);  // Tuesday
    // Sunday is 0 and day 0 was a Tuesday, so (25202 + 2) % 7 = 4.
    EXPECT_EQ(WeekDay(25202), 4);
    EXPECT_STREQ(WeekDayName(4, true), "Thursday");
    EXPECT_STREQ(WeekDayName(0, false), "SUN");
    EXPECT_STREQ(WeekDayName(25202, false), "THU");  // a day number
    // Months count from 0 here, unlike in the dates, and an index outside 0 to 11 is moved to the
    // nearer end.
    EXPECT_STREQ(MonthName(0), "January");
    EXPECT_STREQ(MonthName(99), "December");
    EXPECT_STREQ(MonthName(-3), "January");
}

TEST(CalendarTest, DateTextsParse) {
    // Two-digit years are divided between the centuries: 24 means 2024, but 75 means 1975.
    EXPECT_EQ(ParseDateDashed("24-3-5"), DateToDay(2024, 3, 5));
    EXPECT_EQ(ParseDateDashed("75-3-5"), DateToDay(1975, 3, 5));
    EXPECT_EQ(ParseDateDashed("2031-12-01"), DateToDay(2031, 12, 1));
    // Each parser reports failure in its own way: this one with 1 January 1970, the slashed one
    // with an empty optional, the YYMMDD one with day 0.
    EXPECT_EQ(ParseDateDashed("x"), kDayOf1970);
    EXPECT_EQ(ParseDateSlashed("5/3/24"), DateToDay(2024, 3, 5));
    EXPECT_EQ(ParseDateSlashed("x"), std::nullopt);
    EXPECT_EQ(ParseDateYYMMDD("240305"), DateToDay(2024, 3, 5));
    EXPECT_EQ(ParseDateYYMMDD("700101"), kDayOf1970);
    EXPECT_EQ(ParseDateYYMMDD("69"), 0);
}

TEST(CalendarTest, UnixSecondsSplitWithFloorBefore1970) {
    EXPECT_EQ(UnixToDay(0), kDayOf1970);
    EXPECT_EQ(UnixToDay(86399), kDayOf1970);
    // Integer division in C++ turns -1 / 86400 into 0, which would name the wrong day, so the
    // split has to round down.
    EXPECT_EQ(UnixToDay(-1), kDayOf1970 - 1);
    DayAndTime split = SplitUnixTime(-1);
    EXPECT_EQ(split.day, kDayOf1970 - 1);
    EXPECT_EQ(split.time, (TimeOfDay{23, 59, 59}));
    // 2038 and later need more than 32 bits.
    UnixSeconds late = MakeUnixTime(DateToDay(2090, 6, 1), 12, 0, 0);
    EXPECT_GT(late, int64_t{INT32_MAX});
    DateAndTime at = UnixToDateTime(late);
    EXPECT_EQ(at.date, PackedDate::Of(2090, 6, 1));
    EXPECT_EQ(at.time, (TimeOfDay{12, 0, 0}));
    EXPECT_EQ(PackedToUnix(PackedDate::Of(1970, 1, 2), 0, 0, 1), 86401);
    EXPECT_EQ(NsToDay(-1), kDayOf1970 - 1);
    EXPECT_EQ(DayToNs(kDayOf1970 + 1), kNanosPerDay);
}

TEST(CalendarTest, Iso8601BothForms) {
    UnixSeconds t = MakeUnixTime(DateToDay(2024, 3, 5), 14, 30, 7);
    EXPECT_EQ(Text(FormatIso8601(t, true)), "2024-03-05T14:30:07Z");
    EXPECT_EQ(Text(FormatIso8601(t, false)), "20240305T143007Z");
    for (bool extended : {true, false}) {
        DateAndTime back = ParseIso8601(Text(FormatIso8601(t, extended)), extended);
        EXPECT_EQ(back.date, PackedDate::Of(2024, 3, 5));
        EXPECT_EQ(back.time, (TimeOfDay{14, 30, 7}));
    }
    DateAndTime lower = ParseIso8601("2024-03-05t14:30:07z", true);
    EXPECT_EQ(lower.time, (TimeOfDay{14, 30, 7}));
    // Fields beyond their range are pulled back to its end; hours may reach 24 and seconds 60.
    DateAndTime clamped = ParseIso8601("2024-13-40T25:61:61Z", true);
    EXPECT_EQ(clamped.date, PackedDate::Of(2024, 12, 31));
    EXPECT_EQ(clamped.time, (TimeOfDay{24, 59, 60}));
    // A text without the time part gives the default for both halves, although its date could be
    // read.
    DateAndTime bad = ParseIso8601("2024-03-05", true);
    EXPECT_EQ(bad.date, PackedDate::Of(1970, 1, 1));
    EXPECT_EQ(bad.time, TimeOfDay{});
}

TEST(CalendarTest, TimeOfDayTexts) {
    EXPECT_EQ(ParseHms("1:02:03"), 3723);
    EXPECT_EQ(ParseHms("1:02"), 3720);
    EXPECT_EQ(ParseHms("25:00:00"), 0);
    EXPECT_EQ(ParseHms("10:60:00"), 0);
    EXPECT_EQ(ParseHmSeconds("08:30"), 30600);
    // Hours stop at 24 and minutes at 60, which makes 1500.
    EXPECT_EQ(ParseHmMinutes("30:75"), 24 * 60 + 60);
    // 08:30 is minute 510 and already past at 1200, so the answer lies on the next day: 510 +
    // 1440.
    EXPECT_EQ(MinutesAfter(1200, "08:30"), 1950);
    EXPECT_EQ(MinutesAfter(0, "25:00"), 60);
    EXPECT_EQ(MinutesAfter(0, "08:30"), 510);
    // The 8 lands in the tens of hours, and 80 * 60 = 4800 minutes leave 480 within a day.
    EXPECT_EQ(MinutesAfter(0, "8"), 4800 % 1440);  // a short text counts missing digits as 0
    EXPECT_EQ(Text(FormatHmSeconds(30600 + 59)), "08:30");
    // Whole days are taken off, 1950 - 1440 = 510, whereas FormatHms below lets the hours run past
    // 24.
    EXPECT_EQ(Text(FormatMinutesHm(1950)), "08:30");
    EXPECT_EQ(Text(FormatHms(100 * 3600 + 61)), "100:01:01");
    DayNumber day = DateToDay(2024, 3, 5);
    EXPECT_EQ(Text(FormatDate(day)), "05/03/2024");
    EXPECT_EQ(Text(FormatDateSep(day, '.')), "2024.03.05");
    EXPECT_EQ(Text(FormatDateYmd(day)), "2024-03-05");
    EXPECT_EQ(Text(FormatDateYYMMDD(day)), "240305");
    EXPECT_EQ(Clamp(5, 0, 3), 3);
    EXPECT_EQ(Clamp(-5, 0, 3), 0);
}

}  // namespace

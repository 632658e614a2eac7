#pragma once
// Calendar arithmetic for 1901-2099: day numbers counted from 1901-01-01 (day 0, a Tuesday), the
// packed 32-bit date of files and messages, times of day, Unix seconds, and the date and time texts
// of the program. Every year divisible by 4 is a leap year, which is exact in this range.
#include <cstdint>
#include <string_view>

#include "foundation/text/string.h"

using DayNumber = int;
// Seconds since 1970-01-01 00:00:00 of local or UTC time, as the caller chooses; 32 bits only where
// a file or a message stores them.
using UnixSeconds = int64_t;

inline constexpr DayNumber kDayOf1970 = 25202;
inline constexpr int kSecondsPerDay = 86400;
inline constexpr int64_t kNanosPerSecond = 1000000000;
inline constexpr int64_t kNanosPerDay = kSecondsPerDay * kNanosPerSecond;

// Year in bits 0-15, day of month in bits 16-23, month in bits 24-31 (1970-01-01 is 0x010107B2).
struct PackedDate {
    uint32_t value = 0;

    static constexpr PackedDate Of(int year, int month, int day) {
        return {static_cast<uint32_t>(year & 0xFFFF) | static_cast<uint32_t>(day & 0xFF) << 16 |
                static_cast<uint32_t>(month & 0xFF) << 24};
    }
    constexpr int Year() const { return static_cast<int>(value & 0xFFFF); }
    constexpr int Day() const { return static_cast<int>((value >> 16) & 0xFF); }
    constexpr int Month() const { return static_cast<int>(value >> 24); }
    friend constexpr bool operator==(PackedDate, PackedDate) = default;
};

struct TimeOfDay {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    constexpr int Seconds() const { return hours * 3600 + minutes * 60 + seconds; }
    friend constexpr bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

struct DayAndTime {
    DayNumber day;
    TimeOfDay time;
};

struct DateAndTime {
    PackedDate date;
    TimeOfDay time;
};

// v limited to [low, high] (low wins when they cross).
constexpr int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

int DaysInMonth(int month, int year);
// Days before the first of month (0-11) counted from the start of the 4-year cycle, for the cycle's
// year 0-3 (year 3 is the leap year).
int DaysBeforeMonthInCycle(int cycle_year, int month_index);
PackedDate DayToDate(DayNumber day);
// 0 for a year up to 1900, a month outside 1..12 or a day outside 1..31; the day is not checked
// against the month (31 February runs into March).
DayNumber DateToDay(PackedDate date);
inline DayNumber DateToDay(int year, int month, int day) {
    return DateToDay(PackedDate::Of(year, month, day));
}

// "y-m-d"; a year below 50 is 20yy, 50..99 is 19yy; 1970-01-01 when the text is not three numbers.
DayNumber ParseDateDashed(std::string_view text);
// "d/m/y" with the same two-digit years; nullopt when the text is not three numbers.
std::optional<DayNumber> ParseDateSlashed(std::string_view text);
// "yymmdd"; yy from 70 is 19yy, below 70 is 20yy. 0 when the text is not six digits.
DayNumber ParseDateYYMMDD(std::string_view text);

// Whole days and the time within the day; times before 1970 fall on the day before.
DayNumber UnixToDay(UnixSeconds seconds);
UnixSeconds DayToUnix(DayNumber day);
DayAndTime SplitUnixTime(UnixSeconds seconds);
DateAndTime UnixToDateTime(UnixSeconds seconds);
UnixSeconds MakeUnixTime(DayNumber day, int hours, int minutes, int seconds);
UnixSeconds PackedToUnix(PackedDate date, int hours, int minutes, int seconds);
DayNumber NsToDay(int64_t nanoseconds);
int64_t DayToNs(DayNumber day);

// 0 = Sunday.
constexpr int WeekDay(DayNumber day) { return ((day + 2) % 7 + 7) % 7; }
// Translated "Sunday".."Saturday" (full) or "SUN".."SAT"; an index above 6 is taken as a day number.
const char* WeekDayName(int index, bool full);
// Translated "January".."December"; the index is clamped to 0..11.
const char* MonthName(int index);

// "2024-03-05T14:30:00Z" when extended, "20240305T143000Z" when not.
String FormatIso8601Packed(PackedDate date, TimeOfDay time, bool extended);
String FormatIso8601(UnixSeconds seconds, bool extended);
// The fields of such a text (any case), clamped to valid ranges; 1970-01-01 00:00:00 when the text
// does not hold all six numbers.
DateAndTime ParseIso8601(std::string_view text, bool extended);

// "h:m:s" to seconds; 0 when hours > 24, minutes or seconds >= 60. Missing fields count 0.
int ParseHms(std::string_view text);
// "hh:mm" to seconds (hours * 3600 + minutes * 60); missing fields count 0.
int ParseHmSeconds(std::string_view text);
// "h:m" to minutes, hours clamped to 0..24 and minutes to 0..60.
int ParseHmMinutes(std::string_view text);
// Minutes of the five-character text "hh:mm" (above 1439 taken mod 1440, negative as 0), plus a
// day (1440) when that is before reference.
int MinutesAfter(int reference, std::string_view text);

String FormatHmSeconds(int seconds);                  // "%02d:%02d" of hours and minutes
String FormatMinutesHm(int minutes);                  // "%02d:%02d", hours wrapped at 24
String FormatHms(int seconds);                        // "%d:%02d:%02d", hours not wrapped
String FormatDate(DayNumber day);                     // "dd/mm/yyyy"
String FormatDateSep(DayNumber day, char separator);  // "yyyy<c>mm<c>dd"
String FormatDateYmd(DayNumber day);                  // "yyyy-mm-dd"
String FormatDateYYMMDD(DayNumber day);               // "yymmdd"

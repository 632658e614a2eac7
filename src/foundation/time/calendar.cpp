#include "foundation/time/calendar.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "foundation/translation/translate.h"

namespace {

constexpr int kDaysPerCycle = 1461;

// Days from the start of a 4-year cycle (1901, 1905, ...) to the first of each month; row 3 is the
// leap year.
constexpr int kCycleMonthStart[4][12] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {365, 396, 424, 455, 485, 516, 546, 577, 608, 638, 669, 699},
    {730, 761, 789, 820, 850, 881, 911, 942, 973, 1003, 1034, 1064},
    {1095, 1126, 1155, 1186, 1216, 1247, 1277, 1308, 1339, 1369, 1400, 1430},
};

constexpr const char* kWeekDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
constexpr const char* kWeekDaysShort[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
constexpr const char* kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

constexpr int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
constexpr int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

int TwoDigitYear(int year) { return year < 50 ? year + 2000 : year < 100 ? year + 1900 : year; }

}  // namespace

int DaysInMonth(int month, int year) {
    if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
    if (month == 2) return year % 4 == 0 ? 29 : 28;
    return 31;
}

int DaysBeforeMonthInCycle(int cycle_year, int month_index) {
    return kCycleMonthStart[cycle_year][month_index];
}

PackedDate DayToDate(DayNumber day) {
    int64_t cycles = FloorDiv(day, kDaysPerCycle);
    int year = static_cast<int>(1901 + 4 * cycles);
    int d = static_cast<int>(day - cycles * kDaysPerCycle);
    while (d >= (year % 4 == 0 ? 366 : 365)) d -= (year % 4 == 0 ? 366 : 365), ++year;
    int month = 1;
    while (d >= DaysInMonth(month, year)) d -= DaysInMonth(month, year), ++month;
    return PackedDate::Of(year, month, d + 1);
}

DayNumber DateToDay(PackedDate date) {
    int year = date.Year(), month = date.Month(), day = date.Day();
    if (year <= 1900 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
    return ((year - 1901) / 4) * kDaysPerCycle + kCycleMonthStart[(year - 1901) % 4][month - 1] + day - 1;
}

DayNumber ParseDateDashed(std::string_view text) {
    int year, month, day;
    if (std::sscanf(std::string(text).c_str(), "%d-%d-%d", &year, &month, &day) != 3) return kDayOf1970;
    return DateToDay(TwoDigitYear(year), month, day);
}

std::optional<DayNumber> ParseDateSlashed(std::string_view text) {
    int year, month, day;
    if (std::sscanf(std::string(text).c_str(), "%d/%d/%d", &day, &month, &year) != 3) return std::nullopt;
    return DateToDay(TwoDigitYear(year), month, day);
}

DayNumber ParseDateYYMMDD(std::string_view text) {
    int year, month, day;
    if (std::sscanf(std::string(text).c_str(), "%2d%2d%2d", &year, &month, &day) != 3) return 0;
    return DateToDay(year >= 70 ? 1900 + year : 2000 + year, month, day);
}

DayNumber UnixToDay(UnixSeconds seconds) {
    return static_cast<DayNumber>(FloorDiv(seconds, kSecondsPerDay) + kDayOf1970);
}
UnixSeconds DayToUnix(DayNumber day) { return static_cast<UnixSeconds>(day - kDayOf1970) * kSecondsPerDay; }

DayAndTime SplitUnixTime(UnixSeconds seconds) {
    auto in_day = static_cast<int>(FloorMod(seconds, kSecondsPerDay));
    return {UnixToDay(seconds), {in_day / 3600, in_day / 60 % 60, in_day % 60}};
}

DateAndTime UnixToDateTime(UnixSeconds seconds) {
    DayAndTime split = SplitUnixTime(seconds);
    return {DayToDate(split.day), split.time};
}

UnixSeconds MakeUnixTime(DayNumber day, int hours, int minutes, int seconds) {
    return DayToUnix(day) + hours * 3600 + minutes * 60 + seconds;
}

UnixSeconds PackedToUnix(PackedDate date, int hours, int minutes, int seconds) {
    return MakeUnixTime(DateToDay(date), hours, minutes, seconds);
}

DayNumber NsToDay(int64_t nanoseconds) {
    return static_cast<DayNumber>(FloorDiv(nanoseconds, kNanosPerDay) + kDayOf1970);
}
int64_t DayToNs(DayNumber day) { return static_cast<int64_t>(day - kDayOf1970) * kNanosPerDay; }

const char* WeekDayName(int index, bool full) {
    if (index < 0 || index > 6) index = WeekDay(index);
    return Translate(full ? kWeekDays[index] : kWeekDaysShort[index]);
}

const char* MonthName(int index) { return Translate(kMonths[Clamp(index, 0, 11)]); }

String FormatIso8601Packed(PackedDate date, TimeOfDay time, bool extended) {
    return String::Format(extended ? "%04d-%02d-%02dT%02d:%02d:%02dZ" : "%04d%02d%02dT%02d%02d%02dZ",
                          date.Year(), date.Month(), date.Day(), time.hours, time.minutes, time.seconds);
}

String FormatIso8601(UnixSeconds seconds, bool extended) {
    DateAndTime at = UnixToDateTime(seconds);
    return FormatIso8601Packed(at.date, at.time, extended);
}

DateAndTime ParseIso8601(std::string_view text, bool extended) {
    // Only the letters T and Z matter to the format, so ASCII case is enough.
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    int year, month, day, hours, minutes, seconds;
    int read =
        std::sscanf(upper.c_str(), extended ? "%04d-%02d-%02dT%02d:%02d:%02dZ" : "%04d%02d%02dT%02d%02d%02dZ",
                    &year, &month, &day, &hours, &minutes, &seconds);
    if (read != 6) return {PackedDate::Of(1970, 1, 1), {}};
    return {PackedDate::Of(year, Clamp(month, 1, 12), Clamp(day, 1, 31)),
            {Clamp(hours, 0, 24), Clamp(minutes, 0, 59), Clamp(seconds, 0, 60)}};
}

int ParseHms(std::string_view text) {
    int hours = 0, minutes = 0, seconds = 0;
    std::sscanf(std::string(text).c_str(), "%d:%d:%d", &hours, &minutes, &seconds);
    if (hours > 24 || minutes >= 60 || seconds >= 60) return 0;
    return hours * 3600 + minutes * 60 + seconds;
}

int ParseHmSeconds(std::string_view text) {
    int hours = 0, minutes = 0;
    std::sscanf(std::string(text).c_str(), "%2d:%2d", &hours, &minutes);
    return hours * 3600 + minutes * 60;
}

int ParseHmMinutes(std::string_view text) {
    int hours = 0, minutes = 0;
    std::sscanf(std::string(text).c_str(), "%d:%d", &hours, &minutes);
    return Clamp(hours, 0, 24) * 60 + Clamp(minutes, 0, 60);
}

int MinutesAfter(int reference, std::string_view text) {
    auto digit = [&](size_t i) { return i < text.size() ? text[i] - '0' : 0; };
    int minutes = (digit(0) * 10 + digit(1)) * 60 + digit(3) * 10 + digit(4);
    if (minutes > 1439) minutes %= 1440;
    if (minutes < 0) minutes = 0;
    return minutes < reference ? minutes + 1440 : minutes;
}

String FormatHmSeconds(int seconds) {
    return String::Format("%02d:%02d", seconds / 3600, seconds % 3600 / 60);
}
String FormatMinutesHm(int minutes) { return String::Format("%02d:%02d", minutes / 60 % 24, minutes % 60); }
String FormatHms(int seconds) {
    return String::Format("%d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

String FormatDate(DayNumber day) {
    PackedDate date = DayToDate(day);
    return String::Format("%02d/%02d/%04d", date.Day(), date.Month(), date.Year() % 10000);
}

String FormatDateSep(DayNumber day, char separator) {
    PackedDate date = DayToDate(day);
    return String::Format("%04d%c%02d%c%02d", date.Year() % 10000, separator, date.Month(), separator,
                          date.Day());
}

String FormatDateYmd(DayNumber day) { return FormatDateSep(day, '-'); }

String FormatDateYYMMDD(DayNumber day) {
    PackedDate date = DayToDate(day);
    return String::Format("%02d%02d%02d", date.Year() % 100, date.Month(), date.Day());
}

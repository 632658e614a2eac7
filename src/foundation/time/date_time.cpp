#include "foundation/time/date_time.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

DateTime DateTime::FromDayAndSecond(DayNumber day, int second_of_day) {
    DateTime t;
    t.SetDayAndSecond(day, second_of_day);
    return t;
}

DateTime DateTime::FromPacked(uint64_t v, int64_t add_seconds, bool day_from_high_bits) {
    DateTime t(static_cast<int64_t>(v & ((uint64_t{1} << 47) - 1)) * 65536);
    if (add_seconds != 0) t.AddSeconds(add_seconds);
    if (day_from_high_bits) t.SetDayNumber(static_cast<DayNumber>(v >> 47) + kDayOf1970);
    return t;
}

void DateTime::SetNs(int64_t nanoseconds) {
    ns_ = nanoseconds;
    Derive();
}

void DateTime::Set(int year, int month, int day, int64_t hour, int64_t minute, int64_t second,
                   int64_t nanosecond) {
    int64_t m = month - 1;
    int64_t y = year + FloorDiv(m, 12);
    int month_index = static_cast<int>(m - FloorDiv(m, 12) * 12);
    // Years before 1901 count whole cycles backwards so that the cycle year stays 0..3.
    int64_t cycles = FloorDiv(y - 1901, 4);
    int cycle_year = static_cast<int>(y - 1901 - cycles * 4);
    int64_t days = day + cycles * 1461 + DaysBeforeMonthInCycle(cycle_year, month_index) - (kDayOf1970 + 1);
    // Far-out fields cannot overflow the count: each is bounded before it is scaled.
    static constexpr int64_t kLimit = int64_t{1} << 40;
    auto bound = [](int64_t v) { return std::clamp(v, -kLimit, kLimit); };
    __int128 count =
        static_cast<__int128>(bound(hour) * 3600 + bound(minute) * 60 + bound(second)) * kNanosPerSecond +
        nanosecond + static_cast<__int128>(days) * kNanosPerDay;
    ns_ = static_cast<int64_t>(std::clamp<__int128>(count, kMinNs, kMaxNs));
    Derive();
}

void DateTime::SetDayAndSecond(DayNumber day, int seconds) {
    ns_ = DayToNs(day) + int64_t{seconds} * kNanosPerSecond;
    Derive();
}

void DateTime::Derive() {
    ns_ = std::clamp(ns_, kMinNs, kMaxNs);
    day_number_ = NsToDay(ns_);
    int64_t whole_seconds = FloorDiv(ns_, kNanosPerSecond);
    second_of_day_ =
        static_cast<int>(whole_seconds - FloorDiv(whole_seconds, kSecondsPerDay) * kSecondsPerDay);
    nanosecond_ = static_cast<int>(ns_ - whole_seconds * kNanosPerSecond);
    PackedDate date = DayToDate(day_number_);
    year_ = date.Year();
    month_ = date.Month();
    day_ = date.Day();
    hour_ = second_of_day_ / 3600;
    minute_ = second_of_day_ / 60 % 60;
    second_ = second_of_day_ % 60;
}

void DateTime::Print(const char* label) const {
    std::printf("%s: %02d/%02d/%04d %02d:%02d:%02d.%09d\n", label, day_, month_, year_, hour_, minute_,
                second_, nanosecond_);
}

String DateTime::FileStamp() const {
    return String::Format("%02d-%02d-%04d_%02d.%02d.%02d.%06d", day_, month_, year_, hour_, minute_, second_,
                          nanosecond_);
}

String DateTime::NanosecondText() const { return String::Format("%d", nanosecond_); }

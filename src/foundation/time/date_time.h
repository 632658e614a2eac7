#pragma once
// A moment as nanoseconds since 1970-01-01 00:00:00, with its calendar fields kept derived. The
// count is held within 1901-01-01 00:00:00 .. 2099-12-31 23:59:59 (whole seconds at both ends):
// values outside are clamped, never refused. Setters that take fields roll over (month 13 is
// January of the next year, day 0 the last day of the month before).
#include <cstdint>

#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

class DateTime {
  public:
    static constexpr int64_t kMinNs = -int64_t{kDayOf1970} * kNanosPerDay;  // 1901-01-01 00:00:00
    static constexpr int64_t kMaxNs = (int64_t{72683} - kDayOf1970) * kNanosPerDay +
                                      int64_t{86399} * kNanosPerSecond;  // 2099-12-31 23:59:59

    DateTime() { Derive(); }
    explicit DateTime(int64_t nanoseconds) { SetNs(nanoseconds); }
    static DateTime FromDayAndSecond(DayNumber day, int second_of_day);
    // From the 64-bit stamp of stored records: (v mod 2^47) * 65536 nanoseconds, then add_seconds
    // added, then (when day_from_high_bits) the day set to (v >> 47) + 25202.
    static DateTime FromPacked(uint64_t v, int64_t add_seconds = 0, bool day_from_high_bits = false);

    int64_t Ns() const { return ns_; }
    int Year() const { return year_; }
    int Month() const { return month_; }
    int Day() const { return day_; }
    int Hour() const { return hour_; }
    int Minute() const { return minute_; }
    int Second() const { return second_; }
    int Nanosecond() const { return nanosecond_; }
    DayNumber DayNumberValue() const { return day_number_; }
    int SecondOfDay() const { return second_of_day_; }
    int WeekDay() const { return ::WeekDay(day_number_); }

    void SetNs(int64_t nanoseconds);
    void Set(int year, int month, int day, int64_t hour, int64_t minute, int64_t second, int64_t nanosecond);
    void SetYear(int v) { Set(v, month_, day_, hour_, minute_, second_, nanosecond_); }
    void SetMonth(int v) { Set(year_, v, day_, hour_, minute_, second_, nanosecond_); }
    void SetDay(int v) { Set(year_, month_, v, hour_, minute_, second_, nanosecond_); }
    void SetHour(int64_t v) { Set(year_, month_, day_, v, minute_, second_, nanosecond_); }
    void SetMinute(int64_t v) { Set(year_, month_, day_, hour_, v, second_, nanosecond_); }
    void SetSecond(int64_t v) { Set(year_, month_, day_, hour_, minute_, v, nanosecond_); }
    void SetNanosecond(int64_t v) { Set(year_, month_, day_, hour_, minute_, second_, v); }
    void AddYears(int n) { SetYear(year_ + n); }
    void AddMonths(int n) { SetMonth(month_ + n); }
    void AddDays(int n) { SetDay(day_ + n); }
    void AddHours(int64_t n) { SetHour(hour_ + n); }
    void AddMinutes(int64_t n) { SetMinute(minute_ + n); }
    void AddSeconds(int64_t n) { SetSecond(second_ + n); }
    void AddNanoseconds(int64_t n) { SetNanosecond(nanosecond_ + n); }
    // These keep the other half and drop the fraction of the second.
    void SetDayNumber(DayNumber day) { SetDayAndSecond(day, second_of_day_); }
    void SetSecondOfDay(int seconds) { SetDayAndSecond(day_number_, seconds); }
    void SetDayAndSecond(DayNumber day, int seconds);

    // "label: dd/mm/yyyy hh:mm:ss.nnnnnnnnn" on standard output.
    void Print(const char* label) const;
    // "dd-mm-yyyy_hh.mm.ss.nnnnnn" (the nanosecond field, at least six digits) for file names.
    String FileStamp() const;
    String NanosecondText() const;

    friend bool operator==(const DateTime& a, const DateTime& b) { return a.ns_ == b.ns_; }
    friend auto operator<=>(const DateTime& a, const DateTime& b) { return a.ns_ <=> b.ns_; }

  private:
    void Derive();

    int64_t ns_ = 0;
    int year_ = 1970, month_ = 1, day_ = 1, hour_ = 0, minute_ = 0, second_ = 0, nanosecond_ = 0;
    DayNumber day_number_ = kDayOf1970;
    int second_of_day_ = 0;
};

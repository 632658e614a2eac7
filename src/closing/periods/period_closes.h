#pragma once
// The month and year closes of the French fiscal rules: once a calendar month or year is over, its
// tax period report is printed and the close is recorded ("LSTCLM", "LSTCLY": the first day of the
// last closed month and year, 0 for none), so that it is asked once. Only the period just before the
// business day is ever offered; a refused question or an abandoned chooser asks again at the next
// start.
#include <functional>
#include <optional>

#include "foundation/time/calendar.h"

// Access operations of the period closes and prints.
enum PeriodRight : int {
    kCloseMonthRight = 535,
    kCloseYearRight = 536,
};

// The closes that are due on a business day, given the recorded ones.
struct DuePeriodCloses {
    std::optional<DayNumber> month;  // first day of the month to close
    std::optional<DayNumber> year;   // 1 January of the year to close
};
// Nothing is due before 1 February 2018 unless test_mode is set. The month is due when the month
// before the business day's is later than that of last_month (0: none closed yet); the year when the
// year of last_year (0: none) is before the business day's year less one and that year is after 2018.
[[nodiscard]] DuePeriodCloses FindDuePeriodCloses(DayNumber business_day, DayNumber last_month,
                                                  DayNumber last_year, bool test_mode);

// What a close asks and does; the default steps are the question box, the employee chooser and the
// tax period report on this terminal's system printer.
struct PeriodCloseSteps {
    std::function<bool(const char* question)> confirm;
    // The chosen employee, or a number below 1 when none was chosen.
    std::function<int(int operation)> choose_employee;
    // kind 1 the month of date, 2 the year starting on date.
    std::function<void(int kind, PackedDate date)> print;
};
[[nodiscard]] PeriodCloseSteps DefaultPeriodCloseSteps();

// At start-up on the master: under the French rules, asks for the close of the month and then of
// the year that are due, and records each one done.
void OfferPeriodCloses();
void OfferPeriodCloses(const PeriodCloseSteps& steps);

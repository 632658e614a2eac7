#pragma once
// The dialogs in which the day close chooses the next business day. Neither changes the day:
// only SetBusinessDay writes it.
#include <optional>

#include "foundation/time/calendar.h"

// The manual "Cashier Date": a date after the business day and at most five days after the
// system date, confirmed by the user; nullopt when cancelled.
std::optional<DayNumber> AskNewBusinessDay();

// Whether a manual date lies more than five days after the system date, which it may not.
inline constexpr int kMaxDaysAheadOfClock = 5;
constexpr bool TooFarAheadOfClock(DayNumber chosen, DayNumber system_day) {
    return chosen > system_day + kMaxDaysAheadOfClock;
}

// "Cashier Date Actualization" of the manual day close: the next day, the next working day or a
// date set by hand; nullopt when the day close must stop.
std::optional<DayNumber> ChooseNextBusinessDay();

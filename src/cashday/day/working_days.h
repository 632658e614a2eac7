#pragma once
// The working days of the business day and the checks that guard a sale or a cashier opening
// against a clock that disagrees with the business day or with the last fiscal document.
//
// Days off come from the general parameter "GDIAFG": 0 none, 1..7 the one weekday n-1 (0 Sunday),
// -1 a decimal bit mask in its text (bit 0 Sunday .. bit 6 Saturday); a mask of 0 or 127 skips none.
#include "foundation/time/calendar.h"

// One step forward (direction > 0) or backward, then on while the day is a day off.
DayNumber StepWorkingDay(DayNumber day, int direction);
inline DayNumber NextWorkingDay(DayNumber day) { return StepWorkingDay(day, +1); }
inline DayNumber PreviousWorkingDay(DayNumber day) { return StepWorkingDay(day, -1); }

enum class [[nodiscard]] DayChange : uint8_t{
    Done,     // the business day is now the day asked for (nothing is written when it already was)
    Refused,  // the day would move backwards; the user was told
};
// Moves the business day forward to day, rewriting orvtdata; only the day close calls it.
DayChange SetBusinessDay(DayNumber day);

// The calendar day of the system clock.
DayNumber SystemDay();

// Whether work may go on although the system date and the business day differ: yes at once for a
// difference up to silent_limit days; up to confirm_limit after a warning that may be cancelled;
// beyond it the warning only informs and the answer is no. The opening of a cashier asks (0, 0),
// the closing of a sales document (1, 5).
[[nodiscard]] bool ConfirmCashierDate(int silent_limit, int confirm_limit);

// Whether work may go on: yes when the clock is not earlier than the entry time of the latest
// document of the last five business days (or there is none); otherwise after the user confirms.
[[nodiscard]] bool ConfirmClockAfterLastDocument();

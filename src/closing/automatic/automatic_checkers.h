#pragma once
// The master's unattended end of day: the checker that starts the automatic day close at "CXTIME"
// ("CXAUTO" 1) and the checker that clocks everybody out of the attendance clock at "CKTIME"
// ("CKAUTO" 1). Each is a scheduler process that runs every period until it has fired once.
#include "foundation/time/calendar.h"

// Register the checkers; nothing on a client terminal. Start-up calls them with 1000 ms.
void StartAutoCloseDayChecker(int period_ms);
void StartAutoClockOutChecker(int period_ms);

// Whether the automatic close is due at now (seconds of the day) of today. A close time not after
// noon belongs to the calendar day after the business day; none is due before the business day.
bool AutoCloseDayDue(DayNumber today, int now_seconds, DayNumber business_day, int close_seconds);

// One run of each checker, as the scheduler makes it; true when it fired.
bool AutoCloseDayStep();
bool AutoClockOutStep();

// The employee in whose name the automatic close runs: "CXAEMP" as an integer, else its text.
int AutomaticCloseEmployee();

// What the automatic close does once its countdown has run out: CloseDay in the name of
// AutomaticCloseEmployee, forced when "CXFOR" is set. Returns only when the close was refused.
void RunAutomaticDayClose();

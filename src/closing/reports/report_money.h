#pragma once
// How the cash reports write money. Every report sets the money mode for its business day before
// its first amount; the mode then stays as the last report left it.
#include <cstdint>

#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

enum class ReportMoneyMode : uint8_t {
    Current = 0,        // the current currency's settings
    OtherSettings = 1,  // the other currency's settings, no conversion: the day lies across the changeover
    Converted = 2,      // converted into the second currency and written in it
};

// True when day is on or after the Euro changeover: the general parameter "EURDAT" as d/m/y,
// "01/01/2002" when it is missing or does not read as a date.
bool EuroInForce(DayNumber day);

// Sets the mode for a report of day: Converted when the general parameter "DOCOPM" is not 0;
// otherwise OtherSettings when EuroInForce(day) disagrees with the current currency index.
void SetReportMoneyMode(DayNumber day);
void SetReportMoneyMode(ReportMoneyMode mode);
ReportMoneyMode CurrentReportMoneyMode();

// An amount written by the report money mode.
[[nodiscard]] String FormatReportMoney(double amount);
// "%.2f" of the amount, for converted amounts, which carry no currency format.
[[nodiscard]] String FormatPlainAmount(double amount);

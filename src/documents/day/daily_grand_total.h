#pragma once
// The daily report numbering and the grand total of the numbered days (orvtdlyc), kept only where
// the country counts them (CountryFlags bit kDailyGrandTotal); elsewhere both read as 0.
#include "foundation/time/calendar.h"

// The running number of the day's daily report. A day not yet numbered that is not before the
// latest numbered day gets the next number, stored with a zero total and saved at once; an earlier
// day that was never numbered gets 0 and nothing is stored. 0 without the country rule or the table.
[[nodiscard]] int DailyGrandTotalSerial(DayNumber day);

// Stores the day's sales total in its record, numbering the day first as DailyGrandTotalSerial
// does; nothing without the country rule, the table, or a record for the day.
void SetDailyGrandTotal(DayNumber day, double value);

// The sum of the stored totals of the numbered days up to and including day; 0 without the country
// rule or the table.
[[nodiscard]] double GrandTotalUpTo(DayNumber day);

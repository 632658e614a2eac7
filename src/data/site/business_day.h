#pragma once
// The business (logical) day that documents, till movements and sessions are dated with. It is
// kept in the one record of table orvtdata; only the day close moves it on.
#include "foundation/time/calendar.h"

// The day of the first record of orvtdata; without a record (or table), ReadBusinessDayFile().
DayNumber CurrentBusinessDay();
// The day in the first line of "files\data\orvtdata.000", read directly and decoded as the table
// loader decodes a date field; never before 1970-01-01, which a missing or unreadable file gives.
DayNumber ReadBusinessDayFile();

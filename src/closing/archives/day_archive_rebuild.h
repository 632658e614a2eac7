#pragma once
// Rebuilding the document archive of a past or present business day: every sales document of the day
// is printed again into memory, archived, and the archive exported as the day's text file.
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

// Writes "f<yymmdd>0.<zone>" of the day into folder ("files\export" when empty), and a copy into
// "files\modem" with "EXPRT8". A day without documents, lines or payments writes nothing.
void RebuildDayArchive(DayNumber day, const String& folder);

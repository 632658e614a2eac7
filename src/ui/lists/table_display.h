#pragma once
// A table shown as columns in a ListBox, search matches listed in a Memo, and a query's result as
// plain text: the views of the query tools and of the search boxes of the configuration screens.
#include <string_view>

#include "data/tables/table.h"

class ListBox;
class Memo;

// Most records shown by DisplayTableInList; the rest are left out.
inline constexpr int kDisplayedRecords = 2000;
// Most records listed by ShowSearchMatches.
inline constexpr int kSearchMatches = 50;
// Characters that frame each found word in a search match.
inline constexpr char kMatchStart = 14;
inline constexpr char kMatchEnd = 21;

// Shows the table in the list: the field names as caption, one tab stop per field (text fields
// left-aligned at their start, the others right-aligned at their end, 6 pixels a character), and
// one line per record of every field's text followed by a TAB. The list is cleared first.
void DisplayTableInList(ListBox& list, const Table& table);

// The search text as matched: plain ASCII in upper case, ',' as a blank, only digits, blanks and
// letters kept, and no blank that is followed by another blank or the end.
String NormaliseSearchText(std::string_view text);

// Lists in the memo the records whose first field (a text field) holds every word of the search
// text, each found word framed by kMatchStart and kMatchEnd, one record a line (CR after each).
// Nothing happens when the first field is not a text field.
void ShowSearchMatches(Memo& memo, const Table& table, std::string_view search_text);

// Runs the query without parameters; the memo's text becomes the records of the result, each
// field's text right-aligned to its width plus decimals, the records following one another.
void ShowQueryAsText(Memo& memo, std::string_view query_text);

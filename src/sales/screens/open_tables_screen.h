#pragma once
// The table map mode of the main screen: the paged map of table buttons and the list of open tables
// grouped by employee or by area, from which a table or the search opens the sales screen. Each
// screen runs until another main mode is requested.
#include <functional>

class ListBox;
class Mesa;

// Runs the map or the open-tables list, as the terminal last showed, switching between them,
// until a mode is requested; remembers the view shown last.
void TableMapScreen(int employee);
// The open-tables list; true when the user asked for the map.
bool OpenTablesScreen(int employee);
// What the open-tables list's Print button prints for the screen's employee; the closing module
// connects it. Unset, the button is hidden.
void SetOpenTablesPrinter(std::function<void(int employee)> print);
// Refills the open-tables list of the screen that is shown (the table-changed hook while it is).
void FillOpenTablesList();
// The row of an open table (state 2 or 3, not a consumption table); nothing for other tables.
void AddOpenTableRow(ListBox& list, const Mesa& table);

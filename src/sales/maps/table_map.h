#pragma once
// The table map mode of the main screen: a paged map of table buttons, and the list of open tables
// grouped by employee or by area, with the day's totals of open tables and receipts. Each screen
// runs until another main mode is requested.
#include <functional>

class ListBox;
class Mesa;
class PrintJob;
class RangeSet;

// Runs the map or the open-tables list, as the terminal last showed, switching between them,
// until a mode is requested; remembers the view shown last.
void TableMapScreen(int employee);
// The paged map; true when the user asked for the open-tables list.
bool PagedTableMap(int employee);
// The open-tables list; true when the user asked for the map.
bool OpenTablesScreen(int employee);
// What the open-tables list's Print button prints for the screen's employee; the closing module
// connects it. Unset, the button is hidden.
void SetOpenTablesPrinter(std::function<void(int employee)> print);
// Refills the open-tables list of the screen that is shown (the table-changed hook while it is).
void FillOpenTablesList();
// The row of an open table (state 2 or 3, not a consumption table); nothing for other tables.
void AddOpenTableRow(ListBox& list, const Mesa& table);

// Tables of the list that are not employee-consumption tables and lie in the set (all for null).
int CountTables(const RangeSet* set);
// The set without the blacklisted cards (exclusions of type 3 on tables).
void RemoveBlacklisted(RangeSet& set);

struct TableTotals {
    int open_tables = 0;
    int receipts = 0;
    int open_persons = 0;
    int receipt_persons = 0;
    double open_without_tax = 0;
    double receipts_without_tax = 0;
    double open_with_tax = 0;
    double receipts_with_tax = 0;
};
// The totals of the open tables and the day's receipts of the local (0 for every local).
TableTotals ComputeTableTotals(int local);
// Appends the title and the totals block to the print job.
void PrintTableTotals(PrintJob& job, const char* title, const TableTotals& totals);
// The "Totals" window, with its print of every local and the whole.
void TotalsWindow();

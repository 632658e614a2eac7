#pragma once
// The paged map of table buttons of the table map mode, with the day's totals of open tables and
// receipts. The mode itself, with its list of open tables, is in screens/open_tables_screen.h.

class PrintJob;
class RangeSet;

// The paged map; true when the user asked for the open-tables list.
bool PagedTableMap(int employee);

// Tables of the list that are not employee-consumption tables and lie in the set (all for null).
int CountTables(const RangeSet* set);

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

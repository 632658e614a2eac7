#pragma once
// The search of the sales screen's search mode: the open tables that hold the products entered,
// filtered by the employee who opened them, their local and their opening hour; the table chosen
// is opened on the sales screen.
class Mesa;
class OrderLineList;

// What the open tables are filtered by; -1 takes every employee or local.
struct TableSearch {
    int employee = -1;
    int local = -1;
    int start = 0;  // seconds of the day, inclusive
    int end = 24 * 3600 - 1;
};

// Whether the table is open, matches the filters and holds every line of wanted (none: any table).
bool TableMatchesSearch(const Mesa& table, const TableSearch& search, const OrderLineList& wanted);

// The "Search Table" window; local and employee preselect the filters (-1 for all).
void SearchTableDialog(const OrderLineList& wanted, int local, int employee);

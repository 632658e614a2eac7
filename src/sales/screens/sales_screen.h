#pragma once
// The sales screen: one full-screen window where an employee takes the order of one table and
// pays it. The screen holds the table's lock "MESA<number>" from entry to exit, so that nothing
// else changes the table while it is shown; refusals at entry show their message and take no lock.
class Mesa;

enum class [[nodiscard]] SalesScreenResult : int{
    Done = 0,       // the screen was left (or never entered)
    LoggedOut = 1,  // the employee clocked out or the drawer wait was cancelled
};

// Runs the sales screen for table_number (search mode: a local is chosen and open tables are
// searched). client is 999999 for none. source (may be null) brings the lines of a closed
// document back: with locked they are shown as the table's lines of a document opened for the
// reprint, else they become new lines to request again. Clears the customer display before and
// sets it idle after.
SalesScreenResult OpenSalesScreen(int table_number, int employee, int client, const Mesa* source, bool locked,
                                  bool search);

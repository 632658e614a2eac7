#pragma once
// The table selection: before the sales screen opens, and when lines move to another table, the
// employee picks a table from the locals' tables in blocks of 28, by typing its number, by a table
// key, by a card, or as an employee's own consumption table.
#include "data/catalogue/employee_records.h"

// Tables a selection button shows.
inline constexpr int kSelectionButtons = 28;

// The button code of a table at a place of the block; such codes have 14 in their low four bits and
// the table in code / 1600.
constexpr int TableButtonCode(int table, int position) { return table * 1600 + position * 16 + 14; }

// The selection for the sales screen: client is set to 999999 first. single (in and out): see
// TableSelectionDialog.
int TableSelection(int employee, bool destination, bool& single, int& client);

// The dialog. employee -1 means any employee (no group check); an unknown employee gives the box
// "Unknown employee", mode request 7 and 0. destination titles it "Destination table selection"
// and leaves out consumption tables and areas that keep tables for credit notes. With single
// given and exactly one eligible table (and no self-consumption choice, or single false on entry)
// no dialog opens: single := true and that table is returned. captions_only shows names on the
// buttons instead of binding the tables to them. The chosen table, remembered per employee, or 0
// when nothing was chosen or another mode was requested.
int TableSelectionDialog(int employee, bool destination, bool* single, int* client, bool captions_only);

// The consumption table the employee may take: through EmployeeSelfRequests with operation 307,
// else his own when it exists; 0 for none.
int ConsumptionTableFor(const EmployeeRecord& employee);
// The "Employee Self-Requests" window: a clocked-in employee whose consumption table the asking
// employee takes; 0 after Cancel or when that table is missing or out of his reach.
int EmployeeSelfRequests(const EmployeeRecord& employee);

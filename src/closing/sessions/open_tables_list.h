#pragma once
// The printed list of open tables, all of them or those an employee holds, with how long each has
// been open and its total. Employee-consumption tables are left out.
#include "documents/jobs/print_job.h"

inline constexpr int kAllTablesEmployee = 999;

// Employee kAllTablesEmployee or an unknown employee lists every open table with its holder;
// otherwise only the tables the employee holds.
[[nodiscard]] PrintJob BuildOpenTablesList(int employee);
// Prints the list to the printer; -1 is this terminal's system printer.
void PrintOpenTables(int employee, int printer);

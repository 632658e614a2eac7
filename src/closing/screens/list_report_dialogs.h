#pragma once
// The dialogs of the list reports: "Report of %s" keeps the named list configurations of one table
// (print, delete, new, edit), and "Report Configuration - %s" edits one: its name and width, and
// for each field of the table whether and where it is printed, its limits, order, alignment and
// scaling, and whether it is totalled.
#include "data/tables/table.h"

// Runs "Report of %s" for the table until the user prints a list or leaves.
void ShowListReports(Table& table);
// Runs "Report Configuration - %s" on the configuration; OK commits both configuration tables,
// Cancel drops every change made in the dialog.
void EditListReport(Table& table, int configuration);
// Lets the user pick one of the master files (products, families, clients, employees) and runs
// ShowListReports on it.
void ShowMasterFileListReports();

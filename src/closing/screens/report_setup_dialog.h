#pragma once
// The report page of the cashier setup: where commissions go and how they are counted, whether open
// tables are in the reports, who a cancellation counts for and whom a session total counts a
// document for. It runs until it is left and then stores the five settings into params, the
// cashier setup's working copy of the parameter table, so that they are committed or discarded
// with the rest of the setup.
class Table;

void ReportSetupDialog(Table& params);

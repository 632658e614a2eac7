#pragma once
// The back office's setup of the cashiers: for each cashier number 1 to 99 its name, document
// printer, drawer, automatic drawer and whether a shift is kept to one user, and the site's cash
// settings (table transfers, deletions after the session end, the Euro factor and the quick-change
// amounts), with the report page. The cashier and parameter tables are edited as snapshots: "OK"
// commits both, "Cancel" (or leaving the program) discards every change made in the dialog.
// Nothing happens when either table is not open.
void CashiersSetupDialog();

#pragma once
// The dialog that hands the open tables of one clocked-in employee to another and prints a record of
// it on this terminal's system printer. Ends at once, after a box, when nobody is clocked in.
void ProductTransferDialog();

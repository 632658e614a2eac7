#pragma once
// The setup forms of the unattended work, opened from the cashier setup: the automatic day close,
// clock-out and the reports of the day close; the automatic openings of cashiers and clock-ins.
// Nothing is stored until "OK"; "Cancel" leaves every parameter as it was.

// "Automatic Reports": "CXAUTO", "CXTIME", "CXAEMP", "CXFOR", "COUTAU", "GAP42", "CKAUTO",
// "CKTIME" and the reports of the close ("GAPUR4", "GAP41", "GAP43", "GAP45", "PRTHOR", "GAP23",
// "GAP11".."GAP14").
void AutomaticReportsSetup();
// "Automatic Opening": the cashiers marked by "GCXAUT", the employees marked by "EMPAUT" with their
// "CXDEMP" cashier, and "AUTFOR", "GBOLSA", "GFMBOL".
void AutomaticOpeningSetup();

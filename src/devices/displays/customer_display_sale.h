#pragma once
// The sale as this terminal's customer display shows it: the items of the lines handed to it
// (display_list.h), the total and the change. The sales screen fills it; ShowSaleOnCustomerDisplay
// sends the summary to the display.
// Empties the sale's items; with reset_amounts also its total and change.
void ClearCustomerDisplaySale(bool reset_amounts);
void SetCustomerDisplayTotal(double amount);
double CustomerDisplayTotal();
void SetCustomerDisplayChange(double amount);
// Sends "TOTAL" with the sale's total and, when there is change, "CHANGE" with it.
void ShowSaleOnCustomerDisplay();
// Whether either amount differs (beyond 1e-6) from the last pair asked about; the pair is kept.
bool CustomerDisplayValuesChanged(double total, double change);

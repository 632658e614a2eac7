#pragma once
// The sale as this terminal's customer display shows it: the items of the lines handed to it
// (display_list.h), the total and the change. The sales screen fills it; ShowSaleOnCustomerDisplay
// sends the summary to the display.
// Empties the sale's items and the customer screen's extra lines; with reset_amounts also the total
// and change, with clear_content also the customer screen's content.
void ClearCustomerScreen(bool reset_amounts, bool clear_content = false);
void SetCustomerDisplayTotal(double amount);
double CustomerDisplayTotal();
void SetCustomerDisplayChange(double amount);
double CustomerDisplayChange();
// Sends "TOTAL" with the sale's total and, when there is change, "CHANGE" with it; the graphical
// customer screen gets the sale's lines with them.
void ShowSaleOnCustomerDisplay();
// Whether either amount differs (beyond 1e-6) from the last pair asked about; the pair is kept.
bool CustomerDisplayValuesChanged(double total, double change);

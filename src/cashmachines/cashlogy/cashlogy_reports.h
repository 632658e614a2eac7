#pragma once
// The Cashlogy windows that work on the machine's inventory: the denomination dialog of a
// withdrawal or an exchange, the inventory and end-of-day windows, and their printouts.
#include "documents/jobs/print_job.h"
#include "foundation/text/string.h"

class CashlogyMachine;
class DenominationList;

// The denominations offered, largest first, with the counts the machine can pay out as limits.
DenominationList CashlogyDenominationChoices(const CashlogyMachine& machine);
// OK hands the chosen counts to the machine; Cancel makes it idle.
void RunCashlogyDenominationDialog(CashlogyMachine& machine);
void ShowCashlogyInventory(CashlogyMachine& machine);
void ShowCashlogyEndDay(CashlogyMachine& machine);

// The heading both printouts start with: the title and "Printed dd/mm/yyyy, hh:mm" centred.
void PrintCashlogyHeader(PrintJob& job, const char* title);
void BuildCashlogyInventoryPrintout(const CashlogyMachine& machine, const char* title, PrintJob& job);
void BuildCashlogyEndDayPrintout(const CashlogyMachine& machine, PrintJob& job);

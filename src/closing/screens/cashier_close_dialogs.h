#pragma once
// The screens of the cashier close: the count, the withdrawal into the safe bag and its
// cancellation, the choice of a withdrawal supervisor, "Closing of Cashier" and "Transfer of Shift".
#include "cashday/cashiers/cashiers.h"
#include "closing/cashiers/cashier_close.h"

// Connects the count and withdrawal dialogs to the interactive close.
void ConnectCashierCloseDialogs();

// Counts the cashier's payment methods: false when cancelled; else counted by method and the
// transport amount as typed.
bool CountEntryDialog(int employee, int cashier, const char* title, MethodAmounts& counted,
                      double& transport);
// An employee allowed to approve withdrawals, his password checked; -1 when none was chosen.
int SelectWithdrawalSupervisor();
// Lists today's safe bags and marks a chosen one as cancelled, so that its code may be used again.
void CancelWithdrawal();
// Chooses an open cashier and closes it, leaving the transport amount for its next opening; the
// closing reports follow. unattended takes the first open cashier without a window.
CashierCloseResult CloseCashierDialog(int employee, bool unattended, CashierCloseMode mode);
// Closes the shift of a chosen open cashier and opens it for the next one.
void TransferShiftDialog(int employee);

#pragma once
// "Consult Registers": the screen on which an employee browses the closed sales documents of a day,
// filters them, reprints, cancels or inspects one, prints their listing or checks their signatures.
// Today's documents are shown live (other terminals' new documents appear as they are stored); a
// past day is read from its archives under the network lock "EditarMestre8".

// The "Day to Consult" dialog: the chosen day, 0 when there is none or it was left. A single day
// is returned without showing the dialog.
int AskConsultDay();

// Runs the screen for the employee until it is left.
void ConsultRegisters(int employee);

// The listener of today's document and signature tables while the screen shows them: reopens the
// day, refills the list with the filters on screen and wakes the screen's loop.
void RefreshRegisterList();

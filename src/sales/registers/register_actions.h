#pragma once
// The registers screen's ways into operations that live elsewhere: the credit note of the loaded
// document and the process detail dialog of the selected one. Each is installed by the module that
// builds it; until then the screen does not show its button.
#include <functional>

class DayDocuments;
class Mesa;

// Credits part or all of the document loaded into mesa, for the employee.
using CreditNoteAction = std::function<void(Mesa& mesa, DayDocuments& day, int employee)>;
// Shows (and lets the employee correct) the closed document of process; live when the day is today.
using ProcessDetailAction = std::function<void(int process, DayDocuments& day, bool live, int employee)>;

void SetCreditNoteAction(CreditNoteAction action);
void SetProcessDetailAction(ProcessDetailAction action);
const CreditNoteAction& RegistersCreditNote();
const ProcessDetailAction& RegistersProcessDetail();

#pragma once
// Correcting a closed document of today without a credit note: another opening employee, another
// closing employee or another payment method. A change rewrites the header, its one payment record
// and its till movement together, and is refused when it would move money between cashiers, purses
// or client accounts that do not match.
#include <optional>

#include "foundation/text/string.h"

class DayDocuments;

// Why a change would be refused, in the order in which the checks run. The numbers are the
// system's message numbers.
enum class [[nodiscard]] ClosedDocumentCheck : int{
    Passes = 0,
    ProcessNotFound = 2527,        // no header of that process
    SessionClosed = 2528,          // the closing, new opening or new closing employee is clocked out
    MoreThanOnePayment = 2529,     // a new method for a document paid more than once
    ClientAccount = 2530,          // a new method on account, or method 9 for another document
    CashierDetailNotFound = 2531,  // no till movement of the document
    NoSessionAtClose = 2566,       // the new closing employee clocked in after the close
};

// Whether the change would pass the checks (0 in an argument: that item stays). Stores nothing and
// leaves out the purse and cashier comparisons that ChangeClosedDocument adds.
ClosedDocumentCheck CheckClosedDocumentChange(int process, int opening_employee, int closing_employee,
                                              int payment_method);

// Performs the changes asked for (0 in an argument: that item stays) in one transaction: the
// header, the payment record and the till movements (and a client-account movement's cash
// counterpart). nullopt when done, else the translated refusal; nothing is stored then.
std::optional<String> ChangeClosedDocument(int process, int opening_employee, int closing_employee,
                                           int payment_method);

// The "Employee" window: a clocked-in employee's code, 0 on "Cancel".
int ChooseClockedInEmployee();

// The "Process Detail" window of a closed document of the day: its header, lines and payments, and
// to an employee with the rights, the three changes (live only for today's documents).
void ProcessDetailDialog(int process, DayDocuments& day, bool current_day, int employee);

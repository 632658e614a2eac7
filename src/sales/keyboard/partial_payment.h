#pragma once
// The partial payment of a table: the employee moves the lines being paid to a part of their own,
// which is paid and registered as a document, while the rest stays open on the table. A payment
// that is cancelled or whose close is refused leaves the whole table as it was.
#include <functional>

#include "data/catalogue/employee_records.h"
#include "sales/paying/payment_dialogs.h"

class Mesa;

// Runs the dialog. employee and table may be null (a box says what is missing). With lock the
// table's lock is taken here and released at the end; otherwise the caller holds it. True when a
// part was paid, or when the lock was taken here.
bool PartialPaymentDialog(Mesa* table, const EmployeeRecord* employee, bool lock);

// Asks how the part is paid and fills the set: the payment dialog, then the split one when it asks.
using PartPaymentAsker = std::function<PaymentDialogResult(Mesa& part, PaymentSet& set)>;
PaymentDialogResult AskPartPayment(Mesa& part, const EmployeeRecord& employee, PaymentSet& set);

enum class [[nodiscard]] PartPaymentResult : uint8_t{
    Paid,     // the part went to the master; the table holds the rest
    NotPaid,  // the payment was not made; the table is untouched
    Refused,  // the close was refused; the table was restored whole
};
// Pays the part of the table confirmed in the dialog: remaining holds the lines that stay, part
// the lines being paid (both working copies of the table, changed here). The part is opened as a
// document of its own, paid through ask, its bill printed when the local asks for it, and closed
// only when the payment was made. The caller holds the lock and releases it without writing.
PartPaymentResult PayTablePart(Mesa& table, Mesa& remaining, Mesa& part, const EmployeeRecord& employee,
                               const PartPaymentAsker& ask);

#pragma once
// The dialogs of paying a table: the payment dialog (one method, amount tendered and change), the
// split payment dialog (several payments of different methods), the chooser of a payment method
// and its sub-methods, and the summary of what was paid. Each fills a PaymentSet that the caller
// hands to the close; none of them closes or saves the table. The caller holds the table's lock.
#include <cstdint>
#include <functional>
#include <vector>

#include "data/catalogue/employee_records.h"
#include "data/catalogue/payment_records.h"
#include "sales/payment/payment_set.h"

class Mesa;
class XmlNode;

enum class [[nodiscard]] PaymentDialogResult : uint8_t{
    Paid = 0,  // the set is filled
    Cancelled = 1,
    SplitAsked = 2,    // the pending wallet payments sum to nothing; nothing was shown
    PartialAsked = 3,  // the partial-payment button
};
// wallet: the document's pending wallet payments. partial_barred disables the partial payment.
PaymentDialogResult PaymentDialog(Mesa& table, const EmployeeRecord& employee, PaymentSet& set,
                                  const std::vector<CelupayTransaction>& wallet, bool partial_barred);

enum class [[nodiscard]] SplitPaymentResult : uint8_t{Paid = 0, Cancelled = 1, PartialAsked = 3};
// part_of_table: the table is a part being paid (the total counts though it is not open, and
// "Partial" is disabled). The employee must be allowed to pay the table (Mesa::EmployeeMayPay);
// otherwise a box says so and the result is Cancelled.
SplitPaymentResult SplitPaymentDialog(Mesa& table, const EmployeeRecord& employee, PaymentSet& set,
                                      const std::vector<CelupayTransaction>* wallet, bool part_of_table);

// The code of the index-th method under node, asking among its sub-methods when it has some; -1
// when there is none or the user backed out.
int ChoosePaymentMethod(const XmlNode& node, int index, int depth);
// The key that presses a method's button: this terminal's key for it, else Ctrl with F1 + code for
// codes 0 to 9, else 0. A null node gives 0.
int PaymentMethodHotkey(const XmlNode* method);

// The summary window (total, paid, change) when the parameter "CGWD" is set; it stays until Escape.
void ShowChangeWindow(double due, const PaymentSet& set);
void ShowPaymentSummary(const PaymentSet& set, double due);

// The partial payment of a table, which the keyboard-request module connects; true when a part
// was paid. Without it the partial-payment buttons are disabled.
using PartialPaymentHandler = std::function<bool(Mesa& table, const EmployeeRecord& employee)>;
void SetPartialPaymentHandler(PartialPaymentHandler handler);
bool PartialPaymentAvailable();
bool RunPartialPayment(Mesa& table, const EmployeeRecord& employee);

#pragma once
// What has been credited of each sold item (table "refundedquantity"), so that no item is refunded
// twice, and the network lock under which a credit reads and records it.
#include <cstdint>

#include "foundation/text/string.h"

struct LineItem;
class Mesa;
class OrderLineList;

namespace RefundedQuantity {
// The item's quantity less everything already credited of its process and line number.
[[nodiscard]] double Subtract(const LineItem& item);
}  // namespace RefundedQuantity

// Puts one record per main item and component of lines (their own process and line number, which
// are the original's; pieces of one item are summed) into the working copy of "refundedquantity"
// under credit_process. The caller
// has begun the table's edit and commits it once the credit note is sent, or rolls it back.
void RecordRefundedQuantities(int credit_process, const OrderLineList& lines);
// Whether anything of the document has been credited.
[[nodiscard]] bool HasRefunds(const Mesa& document);
// Erases, through the journal, what the credit note of credit_process had credited.
void DeleteRefundedQuantities(int credit_process);

// The network lock "CREDIT<process>" on an original document, held from the reading of its
// refunded quantities to the commit of the credit note's, so that two terminals never credit the
// same items. It is held long: another terminal is refused at once while it is held.
class CreditLock {
  public:
    explicit CreditLock(int original_process);
    CreditLock(const CreditLock&) = delete;
    CreditLock& operator=(const CreditLock&) = delete;
    ~CreditLock();
    explicit operator bool() const { return held_; }
    static String Name(int original_process);

  private:
    String name_;
    bool held_ = false;
};

/*
 * Keeps the tally of what credit notes have taken from each original item. One function subtracts
 * earlier credits from an item's quantity, one adds the quantities of a new credit note, and one
 * removes them again by the credit note's process. They share one table, whose rows name the
 * original process and line number. CreditLock is meant to span both the reading and the
 * recording, so it has to outlive the two steps.
 */
#include "sales/credit/refunded_quantities.h"

#include <map>
#include <utility>
#include <vector>

#include "data/catalogue/document_records.h"
#include "data/journal/journal.h"
#include "data/tables/table.h"
#include "net/locks/network_locks.h"
#include "sales/lines/order_line_list.h"
#include "sales/tables/mesa.h"

namespace {

Table* RefundedTable() { return Table::Lookup(RefundedQuantityRecord::kTableName); }

}  // namespace

double RefundedQuantity::Subtract(const LineItem& item) {
    double remaining = item.qnt;
    const Table* refunded = RefundedTable();
    // Without the table nothing counts as credited, so the full quantity stands.
    if (!refunded) return remaining;
    for (const RecordRef& ref : refunded->Records()) {
        const auto record = Table::CopyAs<RefundedQuantityRecord>(ref.Bytes());
        // Several credit notes may name the same item and each row lowers the result: quantity 5
        // with rows of 2 and 1 gives 2.
        if (record && record->process == item.process && record->seq_number == item.seq_number)
            remaining -= record->qnt;
    }
    return remaining;
}

void RecordRefundedQuantities(int credit_process, const OrderLineList& lines) {
    Table* refunded = RefundedTable();
    if (!refunded) return;
    // Parts of one original item moved over separately are one record.
    std::map<std::pair<int, int>, double> credited;
    lines.ForEachItem([&](const LineItem& item) { credited[{item.process, item.seq_number}] += item.qnt; });
    Table& working = refunded->Working();
    for (const auto& [key, quantity] : credited) {
        RefundedQuantityRecord record;
        record.process = key.first;
        record.seq_number = key.second;
        record.qnt = quantity;
        record.credit_note = credit_process;
        (void)working.Put(&record, true);
    }
}

bool HasRefunds(const Mesa& document) {
    const Table* refunded = RefundedTable();
    return refunded && refunded->ExistsWhere({{"process", document.header.process}});
}

void DeleteRefundedQuantities(int credit_process) {
    Table* refunded = RefundedTable();
    if (!refunded) return;
    // Matches are copied out first, so that the erasing below does not change the table while its
    // records are being walked.
    std::vector<RefundedQuantityRecord> gone;
    for (const RecordRef& ref : refunded->Records())
        if (const auto record = Table::CopyAs<RefundedQuantityRecord>(ref.Bytes()))
            if (record->credit_note == credit_process) gone.push_back(*record);
    if (gone.empty()) return;
    BeginTransaction();
    for (const RefundedQuantityRecord& record : gone) (void)refunded->Erase(&record, true);
    (void)refunded->Save();
    EndTransaction();
}

String CreditLock::Name(int original_process) { return String::Format("CREDIT%d", original_process); }

CreditLock::CreditLock(int original_process) : name_(Name(original_process)) {
    // A refused lock still yields an object, so callers must test it; the destructor releases only
    // a lock that was granted.
    held_ = RetryLockWhileShort(name_.View(), kLongHold) == LockOutcome::Granted;
}

CreditLock::~CreditLock() {
    if (held_) ReleaseLock(name_.View());
}

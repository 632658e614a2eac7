/*
 * Decides whether an order gets a transaction of its own, and undoes the order in memory when the
 * journal refuses it. RegisterOrderAndSave copies the table and the new lines, opens the
 * transaction, registers and saves, then commits. A refusal runs the undo steps; a success sends
 * the held tickets. The copies must be made before registering, which changes what they were
 * copied from.
 */
#include "sales/ordering/order_transaction.h"

#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/journal/journal.h"
#include "data/tables/table.h"
#include "foundation/settings/terminal_identity.h"
#include "sales/kitchen/order_ticket.h"
#include "sales/lines/order_line_list.h"
#include "sales/tables/mesa.h"

namespace {

bool ClosesOnRequest(const Mesa& table) {
    const Table* locals = Table::Lookup(LocalRecord::kTableName);
    // A record size unlike the struct's answers false, so GetByCode is not used on a layout that
    // does not match.
    if (!locals || locals->RecordSize() != static_cast<int>(sizeof(LocalRecord))) return false;
    const std::optional<LocalRecord> local = locals->GetByCode<LocalRecord>(table.state.local_code);
    return local && HasLocalOption(*local, kLocalRequestClosesTable);
}

}  // namespace

OrderTransaction::OrderTransaction(const Mesa& table)
    : open_(ThisTerminal.IsMaster() && !table.no_file && !ClosesOnRequest(table)) {
    // Runs once rollback_ is constructed, since members are initialised before the constructor's
    // body.
    if (open_) BeginTransaction();
}

OrderTransaction::~OrderTransaction() {
    if (open_) EndTransaction();
}

bool OrderTransaction::HasRoom() { return !ThisTerminal.IsMaster() || HasRoomForOrder(); }

bool OrderTransaction::Commit() {
    if (!open_) return true;
    // Cleared first so that the destructor does not end the transaction a second time.
    open_ = false;
    return EndRefusableTransaction() == CommitOutcome::Committed;
}

std::optional<RequestResult> RegisterOrderAndSave(Mesa& table, OrderLineList& new_lines, int employee,
                                                  int origin, int persons, int flag) {
    if (!OrderTransaction::HasRoom()) return std::nullopt;
    const String before = table.BuildImage();
    const OrderLineList sent = new_lines;
    HeldOrderTickets tickets;
    OrderTransaction transaction(table);
    const RequestResult result = table.RegisterIfClockedIn(new_lines, employee, 0, origin, persons, flag);
    table.Save(true);
    if (!transaction.Commit()) {
        transaction.Restore();
        (void)table.ApplyImage(before.View());
        new_lines = sent;
        tickets.Drop();
        return std::nullopt;
    }
    tickets.Send();
    return result;
}

#include "sales/ordering/table_groups.h"

#include <algorithm>
#include <map>
#include <memory>

#include "data/journal/journal.h"
#include "data/site/site_lookups.h"
#include "foundation/settings/terminal_identity.h"
#include "sales/payment/payment_set.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"

namespace {

std::map<int, HeldTransfers>& Held() {
    static std::map<int, HeldTransfers> held;
    return held;
}

// Locks the groups' tables in table-number order and checks that each holds its lines. On a
// refusal every table locked here is released again; on success they stay locked.
RequestResult LockAndCheck(std::vector<TableGroup>& groups, std::vector<Mesa*>& locked) {
    std::stable_sort(groups.begin(), groups.end(), [](const TableGroup& a, const TableGroup& b) {
        return a.table_number < b.table_number;
    });
    auto release = [&](RequestResult result) {
        for (Mesa* table : locked) table->Unlock(false);
        locked.clear();
        return result;
    };
    for (TableGroup& group : groups) {
        // Looked up again after every wait: a lock wait can run the scheduler. A table this terminal
        // already holds (its own sales screen) is in use: asking again would only wait on ourselves.
        Mesa* source = FindMesa(group.table_number);
        if (!source || source->LockHeld() || source->RetryLockWhileShort() != TableLockResult::Held)
            return release(RequestResult::SourceTableInUse);
        locked.push_back(source);
        OrderLineList copy(source->lines);
        OrderLineList wanted(group.lines);
        if (copy.Subtract(wanted, 0, false, false) != 0) return release(RequestResult::NoProductsOnSource);
    }
    return RequestResult::Ok;
}

}  // namespace

void AddToTableGroup(std::vector<TableGroup>& groups, int table_number, const OrderLine& line) {
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const TableGroup& g) { return g.table_number == table_number; });
    if (group == groups.end()) {
        groups.push_back(TableGroup{table_number, OrderLineList()});
        group = groups.end() - 1;
    }
    group->lines.Append(line.Clone());
}

RequestResult CheckOtherTables(std::vector<TableGroup>& groups) {
    std::vector<Mesa*> locked;
    const RequestResult result = LockAndCheck(groups, locked);
    for (Mesa* table : locked) table->Unlock(false);
    return result;
}

RequestResult TakeFromOtherTables(Mesa& table, std::vector<TableGroup>& groups, int employee, int local) {
    (void)local;
    std::vector<Mesa*> locked;
    const RequestResult checked = LockAndCheck(groups, locked);
    if (checked != RequestResult::Ok) {
        groups.clear();
        return checked;
    }

    // Nothing below waits, so the tables locked above stay the ones in the list.
    std::vector<Mesa*> emptied;
    BeginTransaction();
    for (size_t i = 0; i < groups.size(); ++i) {
        Mesa& source = *locked[i];
        OrderLineList& taken = groups[i].lines;
        (void)source.lines.Subtract(taken, 0, false, false);
        if (!taken.IsEmpty()) {
            const int promotion = taken.At(0).main.promotion;
            taken.ForEachItem([&](LineItem& item) { item.promotion = promotion; });
        }
        source.NumberPendingLines();
        source.RecalcTotal();
        if (source.lines.IsEmpty()) emptied.push_back(&source);
        source.Save(true);
    }
    // The products arrive on this table in the same transaction in which they leave the others.
    if (!table.no_file) table.Save(true);
    EndTransaction();
    for (Mesa* source : locked)
        if (std::find(emptied.begin(), emptied.end(), source) == emptied.end()) source->Unlock(false);

    // A table left without lines is closed; its registration on the master writes its image.
    for (Mesa* source : emptied) {
        const int number = source->state.table_number;
        PaymentSet payments;
        payments.employee = employee;
        payments.origin = FindOrigin(OriginKind::Terminal, ThisTerminal.number);
        const Mesa::CloseResult closed = source->CloseDocument(payments, 0, false);
        if (Mesa* again = FindMesa(number)) again->Unlock(closed != Mesa::CloseResult::Sent);
    }
    groups.clear();
    return RequestResult::Ok;
}

bool HeldTransfers::BelongTo(const OrderLineList& lines) const {
    if (groups.empty()) return false;
    for (const TableGroup& group : groups) {
        bool found = false;
        lines.ForEachLine([&](const OrderLine& line) {
            if (line.main.target_table == group.table_number) found = true;
        });
        if (!found) return false;
    }
    return true;
}

void HoldTransfers(int table_number, HeldTransfers transfers) {
    if (transfers.groups.empty()) return;
    HeldTransfers& held = Held()[table_number];
    for (TableGroup& group : transfers.groups)
        group.lines.ForEachLine(
            [&](const OrderLine& line) { AddToTableGroup(held.groups, group.table_number, line); });
    held.employee = transfers.employee;
    held.local = transfers.local;
}

void DropHeldTransfers(int table_number) { Held().erase(table_number); }

bool HoldsTransfers(int table_number) { return Held().count(table_number) != 0; }

HeldTransfers TakeHeldTransfers(int table_number) {
    auto held = Held().find(table_number);
    if (held == Held().end()) return HeldTransfers();
    HeldTransfers transfers = std::move(held->second);
    Held().erase(held);
    return transfers;
}

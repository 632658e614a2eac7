#pragma once
// Automatic products taken from other tables: the lines to take, grouped by the table they come
// from. Taking them locks and checks every source table before any of them is changed.
#include <vector>

#include "sales/lines/order_line_list.h"
#include "sales/lines/request_result.h"

class Mesa;

struct TableGroup {
    int table_number = 0;
    OrderLineList lines;  // the lines to take from that table
};

// Appends a copy of line to the group of the table number, making the group when needed.
void AddToTableGroup(std::vector<TableGroup>& groups, int table_number, const OrderLine& line);

// Locks every source table and checks that it holds the grouped lines, then releases them: the
// check before a request, which takes the products only once it has passed.
[[nodiscard]] RequestResult CheckOtherTables(std::vector<TableGroup>& groups);

// Locks every source table and checks that it holds the grouped lines; then, in one journal
// transaction, takes the lines out of every table and saves all of them with table; a table left
// empty is closed after that. On a refusal nothing is taken and every lock taken here is released.
// The groups are consumed.
[[nodiscard]] RequestResult TakeFromOtherTables(Mesa& table, std::vector<TableGroup>& groups, int employee,
                                                int local);

// The products to take for a table's registration, checked by AddAutomaticProducts and taken by
// RegisterPending once the request has passed. No lock is held in between: taking checks again.
struct HeldTransfers {
    std::vector<TableGroup> groups;
    int employee = 0;
    int local = 0;

    // Whether lines holds, for every group, a line made for that table (else the groups are left
    // over from a registration that stopped before its lines were added).
    bool BelongTo(const OrderLineList& lines) const;
};
// Adds the groups to what is held for the table (the employee and local are the latest ones).
void HoldTransfers(int table_number, HeldTransfers transfers);
// Hands over (and forgets) what is held for the table; empty when nothing is.
HeldTransfers TakeHeldTransfers(int table_number);
// Forgets what is held for the table: its registration was refused before taking it.
void DropHeldTransfers(int table_number);
// Whether products are held for the table's registration.
bool HoldsTransfers(int table_number);

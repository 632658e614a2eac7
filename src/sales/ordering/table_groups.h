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

// Locks every source table and checks that it holds the grouped lines; then, in one journal
// transaction, takes the lines out of every table, closes a table left empty and saves all of them.
// On a refusal nothing is taken and every lock taken here is released. The groups are consumed.
[[nodiscard]] RequestResult TakeFromOtherTables(Mesa& table, std::vector<TableGroup>& groups, int employee,
                                                int local);

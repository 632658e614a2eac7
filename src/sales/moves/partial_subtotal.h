#pragma once
// The partial bill of a table (Mesa::PartialSubtotalDialog): the lines billed are marked, so that
// the next partial bill offers only the rest.
class Mesa;
class OrderLineList;

// Makes the table's lines the billed lines, marked for the subtotal, followed by the rest, merged
// unless the table's local keeps equal lines apart. Both lists are left empty; the table's flags
// stay.
void MarkPartialSubtotal(Mesa& table, OrderLineList& billed, OrderLineList& rest);

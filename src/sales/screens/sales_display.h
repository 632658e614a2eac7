#pragma once
// What the customer display shows of the sale on the sales screen: the table's total after a change
// to its lines, the total and change while paying at the counter, and a deleted line.
class Mesa;
class OrderLine;
class OrderLineList;

// Hands the table's lines and lines (may be null) to the display as the sale, sets its total to
// both (unless no_total) and shows it. reset also zeroes the sale's amounts first.
void DisplayTableTotal(const Mesa& table, const OrderLineList* lines, bool reset, bool no_total);
// Shows "TOTAL" and "CHANGE" (the change only when there is some); when they differ from the last
// ones shown the sale is handed to the display again.
void ShowChangeOnDisplay(const Mesa& table, const OrderLineList* lines, double total, double change);
// After a deletion from the new lines: the line left (remaining, may be null) with the total of the
// new lines and the table, or "Canceled"; in quick mode just "Canceled".
void ShowDeletionOnDisplay(const Mesa& table, const OrderLineList& new_lines, const OrderLine* remaining,
                           bool quick);

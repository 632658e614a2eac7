#pragma once
// The editing steps of the hand-held ordering methods. The client keeps the lines of the order it is
// composing; each step applies one change to those lines with the table's prices and the program's
// order-line rules. The lines are shown in a detached list box, the row model: its selected row is
// the client's selection, an item code being line index x 4096 + position x 16. The table itself
// is never changed.
#include <memory>
#include <span>

#include "api/requests/request_faults.h"
#include "sales/lines/order_line_list.h"

class ListBox;
class Mesa;
class XmlNode;

// At most this many parts compose one menu of a request.
inline constexpr int kMaxRequestMenuParts = 100;

// Adds quantity of the article to lines: a choice menu composed from the parts of addons, any other
// article as a line (an add-on joins the selected line) followed by the add-ons of addons. extras
// is the "extras" value of the product, addons its "addons" value (either may be null). On Ok the
// new line is selected in rows.
RequestFault InsertProduct(int article, Mesa& table, int employee, double quantity, OrderLineList& lines,
                           ListBox& rows, const XmlNode* addons, const XmlNode* extras);

// Composes the menu line from the part structures of addons: every part names an article of one of
// the menu's choice positions (a choice menu not on chain is composed from its own add-ons in
// turn). chain holds the menus being composed around this one. Ok with line set, or the fault.
RequestFault InsertMenu(int menu, int employee, const Mesa& table, double quantity, std::vector<int>& chain,
                        const XmlNode* addons, std::unique_ptr<OrderLine>& line);

// Changes the quantity of the selected row by change: a component row of a plain line gains change
// (below zero it is removed), a line gains a positive change or loses a negative one. A menu's
// quantity never rises.
RequestFault ChangeSelectedQuantity(double change, OrderLineList& lines, ListBox& rows);

#pragma once
// The editing steps of the hand-held ordering methods. The client keeps the lines of the order it is
// composing; each step applies one change to those lines with the table's prices and the program's
// order-line rules. The lines are shown in a detached list box, the row model: its selected row is
// the client's selection, an item code being line index x 4096 + position x 16. The table itself
// is never changed.
#include <memory>
#include <span>

#include "api/requests/line_coding.h"
#include "api/requests/request_faults.h"
#include "sales/lines/order_line_list.h"

class ListBox;
class Mesa;
class XmlNode;

// At most this many parts compose one menu of a request.
inline constexpr int kMaxRequestMenuParts = 100;

// Adds quantity of the article to lines: a choice menu composed from the parts of addons, any other
// article as a line (an add-on joins the selected line) followed by the add-ons of addons. extras
// is the "extras" value of the product, addons its "addons" value (either may be null). A quantity
// not above 1e-6 is refused (QuantityNotPositive), and so is one above the article's limit, also
// once merged into an equal line (QuantityOverLimit). On Ok the new line is selected in rows.
RequestFault InsertProduct(int article, Mesa& table, int employee, double quantity, OrderLineList& lines,
                           ListBox& rows, const XmlNode* addons, const XmlNode* extras);

// Composes the menu line from the part structures of addons: every part names an article of one of
// the menu's choice positions (a choice menu not on chain is composed from its own add-ons in
// turn). chain holds the menus being composed around this one. With with_fixed_parts the parts may
// also name the articles of the fixed positions, as a composed line lists them; the composition
// gives those again. Ok with line set, or the fault.
RequestFault InsertMenu(int menu, int employee, const Mesa& table, double quantity, std::vector<int>& chain,
                        const XmlNode* addons, std::unique_ptr<OrderLine>& line,
                        bool with_fixed_parts = false);

// Whether every item of the line may be ordered in its quantity: InvalidProduct for an unknown
// article, QuantityNotPositive for a quantity not above 1e-6, QuantityOverLimit above the article's
// limit ("QTMAXN" by the unit, "QTMAXP" by weight).
RequestFault CheckLineQuantities(const OrderLine& line);

// The lines of an order as the program books them. lines were decoded from the array value (whose
// structures give the menus' parts); each becomes the line the editing steps would have made of its
// articles and quantities: at the prices of the table's own rules (Mesa::ArticlePrice, the menu
// composition), with its extras, without the client's discounts and offers. Only an article whose
// price is typed at the sale keeps the client's price (never below 0: NotProcessed), and an
// information article whose text is typed there the client's text. Every quantity is checked as
// CheckLineQuantities does. Ok, or the fault of the first line refused.
RequestFault RebuildOrderedLines(const XmlNode* value, OrderLineList& lines, const Mesa& table, int employee);

// Changes the quantity of the selected row by change: a component row of a plain line gains change
// (below zero it is removed), a line gains a positive change or loses a negative one. A menu's
// quantity never rises, and no quantity rises above its article's limit (QuantityOverLimit).
RequestFault ChangeSelectedQuantity(double change, OrderLineList& lines, ListBox& rows);

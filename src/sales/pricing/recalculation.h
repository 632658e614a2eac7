#pragma once
// The arithmetic of special products and discounts that has no object of its own: the base of
// percentages, percentage prices, setting an item's discount from an amount and the totals of a
// menu item over the items that follow it. The rest is on OrderLineList and OrderLine.
#include <span>
#include <vector>

#include "data/catalogue/product_records.h"
#include "sales/lines/line_articles.h"
#include "sales/lines/order_line_list.h"

// The article record, or nullopt when unknown.
std::optional<ProductRecord> ArticleRecord(int article);
// The rate in percent of a tax code (the typed parameter "TIVA"); 0 when it has none.
double TaxRateOfCode(int code);

// What a line counts for in consumption and service-charge bases, by the country rules: net plus
// discount, value before tax, or net value.
double LineBase(const OrderLine& line);
// price3 percent of base plus price4, rounded to a multiple of price5 when it has one, in cents.
double ArticlePercentPrice(const ProductRecord& article, double base);

// Sets the item's unit discount (offer) from an amount for its whole quantity, never beyond its
// price; nothing for a zero quantity.
void SetDiscountFromAmount(LineItem& item, double amount);
void SetOfferFromAmount(LineItem& item, double amount);

// The totals of items[at] (components_num, item_total, item_total_discount); a choice menu takes
// the items that follow it and belong to it, giving them its seq_number as parent_id. Returns the
// index after the last item taken.
size_t ComputeItemTotals(std::span<LineItem* const> items, size_t at);

// The main item and components of a line, in order, as one sequence.
std::vector<LineItem*> LineItems(OrderLine& line);

// Whether the menu presentation spreads the menus' differences as discounts: the country rule and
// no "LegacyMenus" setting.
bool MenusAsDiscounts();

#pragma once
// Look-ups of products (table orvtmart) and the exploded product parts.
#include <optional>
#include <string_view>

#include "data/catalogue/product_records.h"
#include "foundation/text/string.h"

// A product found by a scanned bar code.
struct BarcodeMatch {
    int product = 0;
    double quantity = 0;  // quantity carried by the code, 0 when none
    double price = 0;     // price carried by the code, 0 when none
    String serial;        // serial carried by the code, empty when none
};
// The product whose bar_code is the text (not deleted), else the product of the text in the
// further bar codes (productbarcode). nullopt when unknown or for an empty text.
std::optional<BarcodeMatch> FindProductByBarcode(std::string_view text);

// The first product for sale and not deleted with that order_code; 0 when none (and for 0).
int ProductCodeByOrderCode(int order_code);

// The product's price at price level 0 to 4 (price1 to price5); the level is clamped to that range.
double ArticlePriceAtLevel(const ProductRecord& article, int level);

// A quantity as screens and receipts show it: with the general parameter "SHFRAC" a fraction of
// eighths as "w n/d" (reduced; the whole part left out when 0); otherwise the compact number. A
// product sold by weight or measure (accounting_type not 0) shows its unit after the number.
String FormatQuantity(double quantity, const ProductRecord* article = nullptr);

// Rebuilds the in-memory table explodedproductpart from productpart: every product's parts that
// have parts of their own are replaced by those, quantities multiplied, down to the parts that
// have none; equal (product, part) pairs add up. A cycle stops at kMaxPartDepth levels. The table
// catalogue makes it the listener of the unit and productpart tables.
inline constexpr int kMaxPartDepth = 16;
void BuildExplodedProductParts();

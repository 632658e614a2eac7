#pragma once
// The article of an item as the line operations look it up, and the product types of articles.
#include <optional>

#include "data/catalogue/product_records.h"

// Article product types (orvtmart product_type).
enum ProductType : int {
    kProductNormal = 0,
    kProductAddOn = 1,
    kProductInformation = 2,
    kProductConsumption = 3,  // the document's minimum consumption
    kProductServiceTax = 4,   // a percentage of the other lines
    kProductSerial = 5,
    kProductWithholding = 7,  // minus a percentage of the other lines before tax
    kProductTaxFree = 8,
};

// The article (orvtmart) with that code; nullopt when unknown or the table is not open.
std::optional<ProductRecord> LineArticle(int code);

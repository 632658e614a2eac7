#pragma once
// The article of an item, as the line operations look it up.
#include <optional>

#include "data/catalogue/product_records.h"

// The article (orvtmart) with that code; nullopt when unknown or the table is not open.
std::optional<ProductRecord> LineArticle(int code);

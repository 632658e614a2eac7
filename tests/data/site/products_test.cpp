#include "data/site/products.h"

#include <gtest/gtest.h>

#include "data/catalogue/parameter_records.h"
#include "support/site_tables.h"

namespace {

ProductRecord Product(int code, std::string_view bar_code, int order_code, bool forsale = true,
                      bool deleted = false) {
    ProductRecord product;
    product.code = code;
    CopyText(product.bar_code, bar_code);
    product.order_code = order_code;
    product.forsale = forsale;
    product.deleted = deleted;
    return product;
}

}  // namespace

TEST(Products, ByBarcodeAndOrderCode) {
    SiteTables tables;
    tables.Put(Product(1, "5601234", 10, true, true));
    tables.Put(Product(2, "5601234", 10, false));
    tables.Put(Product(3, "5609999", 10));
    ProductBarcodeRecord extra;
    CopyText(extra.code, "ABC");
    extra.product_code = 2;
    tables.Put(extra);

    EXPECT_EQ(FindProductByBarcode("5601234")->product, 2);  // 1 is deleted
    EXPECT_EQ(FindProductByBarcode("ABC")->product, 2);
    EXPECT_FALSE(FindProductByBarcode("nothing"));
    EXPECT_FALSE(FindProductByBarcode(""));
    EXPECT_EQ(ProductCodeByOrderCode(10), 3);  // 1 deleted, 2 not for sale
    EXPECT_EQ(ProductCodeByOrderCode(11), 0);
    EXPECT_EQ(ProductCodeByOrderCode(0), 0);
}

TEST(Products, PriceLevelsAreClamped) {
    ProductRecord product;
    product.price1 = 1;
    product.price3 = 3;
    product.price5 = 5;
    EXPECT_EQ(ArticlePriceAtLevel(product, 0), 1);
    EXPECT_EQ(ArticlePriceAtLevel(product, 2), 3);
    EXPECT_EQ(ArticlePriceAtLevel(product, 4), 5);
    EXPECT_EQ(ArticlePriceAtLevel(product, 9), 5);
    EXPECT_EQ(ArticlePriceAtLevel(product, -2), 1);
}

TEST(Products, QuantityTexts) {
    SiteTables tables;
    tables.Of<ParamRecord>();
    ProductRecord weighed;
    weighed.accounting_type = 1;
    CopyText(weighed.unit, "kg");
    EXPECT_EQ(FormatQuantity(2), "2");
    EXPECT_EQ(FormatQuantity(1.5), "1.5");
    EXPECT_EQ(FormatQuantity(1.25, &weighed), "1.25kg");

    ParamRecord fractions;
    CopyText(fractions.tipo, "SHFRAC");
    fractions.valor = 1;
    tables.Put(fractions);
    EXPECT_EQ(FormatQuantity(1.5), "1 1/2");
    EXPECT_EQ(FormatQuantity(0.375), "3/8");
    EXPECT_EQ(FormatQuantity(-0.25), "-1/4");
    EXPECT_EQ(FormatQuantity(3), "3");
    EXPECT_EQ(FormatQuantity(0.3), "0.3");  // not an eighth
}

TEST(Products, ExplodedPartsReachTheLeaves) {
    SiteTables tables;
    tables.Of<ExplodedProductPartRecord>();
    auto part = [&](int product, int component, double quantity) {
        ProductPartRecord record;
        record.product_code = product;
        record.part_code = component;
        record.qnt = quantity;
        tables.Put(record);
    };
    part(1, 2, 2);  // menu 1: two of 2 and one of 4
    part(1, 4, 1);
    part(2, 3, 0.5);  // 2 is made of 3 and 4
    part(2, 4, 0.25);
    part(8, 9, 1);  // a cycle stops at the depth bound
    part(9, 8, 1);
    BuildExplodedProductParts();
    const Table& exploded = tables.Of<ExplodedProductPartRecord>();
    auto quantity = [&](int product, int component) {
        const auto record = exploded.Get<ExplodedProductPartRecord>({product, component});
        return record ? record->qnt : -1.0;
    };
    EXPECT_DOUBLE_EQ(quantity(1, 3), 1.0);
    EXPECT_DOUBLE_EQ(quantity(1, 4), 1.5);
    EXPECT_EQ(quantity(1, 2), -1.0);
    EXPECT_DOUBLE_EQ(quantity(2, 3), 0.5);
    EXPECT_GT(exploded.Count(), 4);
    EXPECT_LT(exploded.Count(), 10);
}

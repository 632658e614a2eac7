/*
 * Covers the logic behind the product pages of the sales screen: which families and products a
 * page lists and in what order, how many buttons fit a grid, how a scale reading becomes a
 * quantity, and how a serial number is written into an order line. The page tests fill site tables
 * and compare the returned code lists. The grid, scale and serial tests need no tables, but the
 * scale test works on one shared state and has to restore it.
 */
#include "sales/screens/sales_pages.h"

#include <gtest/gtest.h>

#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "foundation/settings/terminal_identity.h"
#include "sales/lines/order_line.h"
#include "sales/screens/sales_screen_parts.h"
#include "sales/tables/mesa.h"
#include "support/site_tables.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"

namespace {

FamilyRecord Family(int code, int order, bool auto_addon = false) {
    FamilyRecord family{};
    family.code = code;
    family.btn_order = order;
    family.auto_addon = auto_addon;
    return family;
}

ProductRecord Product(int code, int family, int order, std::string_view button_name, bool forsale = true) {
    ProductRecord product{};
    product.code = code;
    product.family_code = family;
    product.btn_order = order;
    CopyText(product.button_name, button_name);
    product.forsale = forsale;
    return product;
}

// Type 0 makes the place a terminal number and type 1 a local code, as the family test uses them.
// The entity type 2 goes with a family code in both cases.
ExclusionRecord Barred(int place, int type, int family) {
    ExclusionRecord exclusion{};
    exclusion.local_code = place;
    exclusion.ex_type = type;
    exclusion.entity = family;
    exclusion.entity_type = 2;
    return exclusion;
}

class SalesPagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Terminal 2 differs from the table's local 1, so a mix-up of terminal and local in the
        // exclusions would change the result.
        ThisTerminal.number = 2;
        tables_.Of<ParamRecord>();
        tables_.Of<TypedParamRecord>();
        tables_.Of<ExclusionRecord>();
        tables_.Of<FastPageProductRecord>();
        tables_.Of<ProductRecord>();
        tables_.Of<FamilyRecord>();
    }
    void TearDown() override { ThisTerminal.number = 1; }

    SiteTables tables_;
    Mesa table_{5, 1, true};
};

}  // namespace

TEST_F(SalesPagesTest, FamiliesInButtonOrderWithoutBarredOnes) {
    tables_.Put(Family(300, 1));
    tables_.Put(Family(100, 2));
    tables_.Put(Family(200, 2));
    // Families 400 and 102 have the lowest button order of their levels and would lead their lists
    // if the exclusions did not remove them.
    tables_.Put(Family(400, 0));
    tables_.Put(Family(101, 1));
    tables_.Put(Family(102, 0));
    tables_.Put(Family(201, 1));
    tables_.Put(Barred(2, 0, 400));  // at this terminal
    tables_.Put(Barred(1, 1, 102));  // at the table's local
    tables_.Put(Barred(3, 1, 200));  // at another local: stays

    // 300 has order 1, and 100 and 200 tie on order 2. Codes such as 101 and 201 do not appear at
    // this level.
    EXPECT_EQ(ListFamilyPages(table_, 0, 0), (std::vector<int>{300, 100, 200}));
    // Of the families below 100, 102 is barred, and 201 belongs under 200.
    EXPECT_EQ(ListFamilyPages(table_, 100, 1), (std::vector<int>{101}));

    // Fast pages come first as 0, and are the sub-family level of family 0.
    TypedParamRecord page{};
    CopyText(page.param_type, "PAGR");
    CopyText(page.code, "7");
    tables_.Put(page);
    EXPECT_EQ(ListFamilyPages(table_, 0, 0), (std::vector<int>{0, 300, 100, 200}));
    EXPECT_EQ(ListFamilyPages(table_, 0, 1), (std::vector<int>{7}));
}

TEST_F(SalesPagesTest, ProductsOfASubFamily) {
    tables_.Put(Family(101, 1, true));
    tables_.Put(Product(1, 101, 2, "Zeta"));
    tables_.Put(Product(2, 101, 2, "Alpha"));
    tables_.Put(Product(3, 101, 1, "Omega"));
    tables_.Put(Product(4, 101, 0, "Hidden", false));  // not for sale
    tables_.Put(Product(5, 102, 0, "Other"));

    PageProducts page = ListPageProducts(table_, 101);
    EXPECT_TRUE(page.auto_addon);
    // Product 3 has order 1 and the other two tie on 2. Product 4 is not for sale and product 5 is
    // in family 102.
    EXPECT_EQ(page.products, (std::vector<int>{3, 1, 2}));  // ties keep the table's order

    ParamRecord by_name{};
    CopyText(by_name.tipo, "REGBTN");
    by_name.valor = 1;
    tables_.Put(by_name);
    // The name only breaks ties in button order: Alpha now precedes Zeta, but Omega stays first
    // through its order 1. Sorting by name alone would give 2, 3, 1.
    EXPECT_EQ(ListPageProducts(table_, 101).products, (std::vector<int>{3, 2, 1}));
}

TEST_F(SalesPagesTest, FastPageMarkerShowsFollowUpsAndGivesNoButton) {
    tables_.Put(Product(1, 101, 0, "A"));
    tables_.Put(Product(2, 101, 0, "B"));
    // Product code 0 is the marker: it sets auto_addon for the page and adds nothing to the
    // product list.
    for (int product : {2, 0, 1, 99}) {  // 99 does not exist
        FastPageProductRecord entry{};
        entry.page_code = 7;
        entry.product_code = product;
        tables_.Put(entry);
    }
    const PageProducts page = ListPageProducts(table_, 7);
    EXPECT_TRUE(page.auto_addon);
    EXPECT_EQ(page.products, (std::vector<int>{1, 2}));  // the page table's (key) order
    EXPECT_FALSE(ListPageProducts(table_, 8).auto_addon);
}

TEST(SalesGrid, ShapesAndPages) {
    struct Case {
        int count, maximum, rows, columns;
    };
    // When the products exceed the maximum, the grid is smaller than the maximum allows: 100
    // products get 4 x 5, so five full pages of 20, and 13 with a maximum of 12 get 3 x 3, so 9
    // and 4. No products still give 1 x 1, which keeps the capacity above zero.
    for (const Case c : {Case{25, 24, 3, 5}, Case{40, 56, 5, 8}, Case{24, 24, 4, 6}, Case{3, 24, 2, 2},
                         Case{1, 24, 1, 1}, Case{0, 24, 1, 1}, Case{100, 24, 4, 5}, Case{13, 12, 3, 3}}) {
        const GridShape shape = ChooseProductGrid(c.count, c.maximum);
        EXPECT_EQ(shape.rows, c.rows) << c.count << " of " << c.maximum;
        EXPECT_EQ(shape.columns, c.columns) << c.count << " of " << c.maximum;
    }
    // 25 products on a 3 x 5 grid: 15 and 10.
    EXPECT_EQ(PageCount(25, ChooseProductGrid(25, 24).Capacity()), 2);
    // 7 families, 6 a page: two pages of 4 and 3 buttons.
    const int pages = PageCount(7, 6);
    EXPECT_EQ(pages, 2);
    // The same rounding-up division, now by the number of pages, gives the buttons on each page: 7
    // over 2 is 4, which avoids a page of 6 followed by one of 1.
    EXPECT_EQ(PageCount(7, pages), 4);
}

TEST(SalesScale, ReadingsBecomeQuantities) {
    // The arguments are the reading, the weight to take off and the weight of one unit. 2.3 units
    // become 2, 1500 units are capped at 999, a negative net weight gives 0, and a unit weight of
    // 0 returns the weight itself.
    EXPECT_DOUBLE_EQ(ScaleQuantity(0.250, 0.02, 0.1), 2);  // 0.23 / 0.1
    EXPECT_DOUBLE_EQ(ScaleQuantity(150, 0, 0.1), 999);
    EXPECT_DOUBLE_EQ(ScaleQuantity(0.01, 0.02, 0), 0);
    EXPECT_DOUBLE_EQ(ScaleQuantity(1.5, 0, 0), 1.5);

    Edit field;
    field.SetType(static_cast<int>(EditType::Calculator));
    field.SetPrecision(3);
    ScaleState& scale = Scale();
    // The state is shared by the whole program and is about to point at a local field, so the copy
    // must be put back before that field goes out of scope.
    const ScaleState saved = scale;
    scale = ScaleState{};
    scale.target = &field;
    ScaleWeightChanged(0.75);
    EXPECT_DOUBLE_EQ(field.GetDouble(), 0.75);
    ScaleWeightChanged(0);  // falls to nothing after a valid reading: one unit
    EXPECT_DOUBLE_EQ(field.GetDouble(), 1);
    EXPECT_FALSE(scale.weight_valid);
    scale = saved;
}

TEST(SalesSerial, StampsCodeExtraAndDescription) {
    OrderLine line;
    CopyText(line.main.description, "Phone ####");
    // Four # signs take the last four digits. The whole serial fits request_code, so no extra is
    // added.
    StampSerial(line, "123456");
    EXPECT_STREQ(line.main.description, "Phone 3456");
    EXPECT_EQ(line.main.request_code, 123456);
    EXPECT_FALSE(line.FindExtra(101, 0));

    OrderLine longer;
    CopyText(longer.main.description, "SIM ###");
    StampSerial(longer, "8935101234567890");
    // Of the 16 digits, request_code keeps the last nine, and extra 101 keeps the full text so
    // that nothing is lost.
    EXPECT_EQ(longer.main.request_code, 234567890);
    ASSERT_TRUE(longer.FindExtra(101, 0));
    EXPECT_STREQ(longer.FindExtra(101, 0)->value, "8935101234567890");
    EXPECT_STREQ(longer.main.description, "SIM 890");

    OrderLine short_serial;
    CopyText(short_serial.main.description, "X####");
    StampSerial(short_serial, "12");
    // A serial shorter than the run of # signs is filled with zeros on the left.
    EXPECT_STREQ(short_serial.main.description, "X0012");
}

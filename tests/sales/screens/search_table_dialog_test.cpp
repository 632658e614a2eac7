/*
 * Checks TableMatchesSearch, which decides whether an open table fits a search by employee, local,
 * opening time and the products entered. One table stays the same through all the cases while the
 * filter and the wanted lines vary, so each case shows the effect of one condition.
 */
#include "sales/screens/search_table_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data/catalogue/product_records.h"
#include "sales/lines/order_line.h"
#include "sales/lines/order_line_list.h"
#include "sales/tables/mesa.h"
#include "support/site_tables.h"

namespace {

LineItem Item(int product, double quantity) {
    LineItem item;
    item.operation_type = 1;
    item.product_code = product;
    item.qnt = quantity;
    item.base_price = 2;
    return item;
}

// Table 5 of local 1, opened at 12:30 by employee 3, holds two soups (article 10).
class TableSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Article 11 exists as well, so the case that asks for it fails because the table does not
        // hold it, not because the product is unknown.
        for (int code : {10, 11}) {
            ProductRecord product{};
            product.code = code;
            product.forsale = 1;
            tables_.Put(product);
        }
        table_.state.is_open = 1;
        table_.header.opening_emp = 3;
        // Six bytes copy the five characters and the terminating zero.
        std::memcpy(table_.header.opening_hour, "12:30", 6);
        table_.lines.Append(Item(10, 2));
    }
    static OrderLineList Wanted(std::vector<std::pair<int, double>> items) {
        OrderLineList lines;
        for (const auto& [product, quantity] : items) lines.Append(Item(product, quantity));
        return lines;
    }

    SiteTables tables_;
    Mesa table_{5, 1, true};
};

TEST_F(TableSearchTest, FiltersAndTheProductsEnteredPickTheTable) {
    struct Case {
        const char* name;
        TableSearch search;
        std::vector<std::pair<int, double>> wanted;
        bool matches;
    };
    // The filter fields are employee, local, and the earliest and latest opening time in seconds,
    // with -1 for no restriction. 12:30 is 45000 seconds: a start of 45000 still matches and 45001
    // does not. Wanted quantities may go up to the 2 on the table, and 3 is too much.
    const std::vector<Case> cases = {
        {"everything", {}, {}, true},
        {"its employee and local", {3, 1}, {}, true},
        {"another employee", {4, -1}, {}, false},
        {"another local", {-1, 2}, {}, false},
        {"opened within the hours", {-1, -1, 12 * 3600 + 1800, 13 * 3600}, {}, true},
        {"opened before them", {-1, -1, 12 * 3600 + 1801, 13 * 3600}, {}, false},
        {"opened after them", {-1, -1, 0, 12 * 3600}, {}, false},
        {"holds what is entered", {}, {{10, 1}}, true},
        {"holds all of it", {}, {{10, 2}}, true},
        {"holds too little", {}, {{10, 3}}, false},
        {"holds something else", {}, {{11, 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OrderLineList wanted = Wanted(c.wanted);
        EXPECT_EQ(TableMatchesSearch(table_, c.search, wanted), c.matches);
        // The search compares quantities against the table's own lines, so this guards against a
        // match that uses them up.
        EXPECT_EQ(table_.lines.Count(), 1);  // the table keeps its lines
    }
    // A closed table fails even the empty filter that matched in the first case.
    table_.state.is_open = 0;
    EXPECT_FALSE(TableMatchesSearch(table_, {}, Wanted({})));
}

}  // namespace

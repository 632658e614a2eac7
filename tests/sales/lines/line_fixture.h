/*
 * Fills the site tables afresh for each test, because gtest builds a new fixture object for every
 * TEST_F and runs SetUp before its body. The articles go in through AddArticle, which derived
 * fixtures also use for articles of their own. A derived SetUp has to call this one explicitly, or
 * the codes below have no records behind them.
 */
#pragma once
// Articles, employees and a detached list box for the tests of adding, merging and showing lines.
#include <gtest/gtest.h>

#include "data/catalogue/employee_records.h"
#include "data/catalogue/product_records.h"
#include "sales/lines/order_line_list.h"
#include "support/site_tables.h"
#include "ui/components/list_box.h"

class LineFixture : public ::testing::Test {
  protected:
    // Article codes of the fixture.
    static constexpr int kBeer = 10, kBurger = 20, kCheese = 31, kBacon = 32, kSauce = 41, kWine = 50,
                         kMeat = 60, kMenu = 70, kSoup = 71, kSalad = 72, kCola = 73, kWater = 74;

    void SetUp() override {
        AddArticle(kBeer, "Beer", 0, 0, 1);
        AddArticle(kBurger, "Burger", 0, 0, 2);
        AddArticle(kCheese, "Cheese", 1, 5, 3);  // add-ons of size 5
        AddArticle(kBacon, "Bacon", 1, 5, 4);
        AddArticle(kSauce, "Sauce", 1, 6, 5);  // an add-on of another size
        AddArticle(kWine, "Wine", 0, 0, 6, /*by_weight=*/false, /*ask_price=*/true);
        AddArticle(kMeat, "Meat", 0, 0, 7, /*by_weight=*/true);
        AddArticle(kMenu, "Menu", 0, 0, 8);
        AddArticle(kSoup, "Soup", 0, 1, 9);
        AddArticle(kSalad, "Salad", 0, 1, 10);
        AddArticle(kCola, "Cola", 0, 2, 11);
        AddArticle(kWater, "Water", 0, 2, 12);
        EmployeeRecord ann;
        ann.code = 1;
        CopyText(ann.internal_name, "Ann");
        ann.button_color = 300;  // palette entry 44
        site.Put(ann);
        list.width = 20;
    }

    void AddArticle(int code, const char* name, int type, int size, int order_code, bool by_weight = false,
                    bool ask_price = false) {
        ProductRecord article;
        article.code = code;
        CopyText(article.short_name, name);
        article.product_type = type;
        article.product_size = size;
        article.order_code = order_code;
        article.accounting_type = by_weight ? 1 : 0;
        article.change_sale_price = ask_price ? 1 : 0;
        // One price for every article lets a test tell a table price from one it passes itself: a
        // burger built from the table costs 2, while tests that build the item by hand give it 8.
        article.price1 = 2;
        site.Put(article);
    }

    // Declared before the list and the box, so the tables are constructed first and destroyed
    // last.
    SiteTables site;
    OrderLineList lines;
    ListBox list;
};

/*
 * Fills a fresh master folder with a fixed set of taxes, articles, menu choices and one local, and
 * offers helpers to add more or to build priced items. SetUp writes the records through site_, and
 * table_ then looks up prices and taxes from them. Tests count on the exact prices and codes, so a
 * change here shifts their expected amounts.
 */
#pragma once
// The small restaurant the pricing tests sell in: a burger with its add-ons, a soup-steak-beer
// menu with a supplement, drinks and bread at three tax rates, one local with tables 1 to 20.
#include <gtest/gtest.h>

#include <cmath>

#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "foundation/settings/program_settings.h"
#include "sales/tables/mesa.h"
#include "support/master_folder.h"
#include "support/site_tables.h"

namespace pricing_site {

enum Article : int {
    kBurger = 1,
    kCheese = 2,  // add-on
    kBacon = 3,   // add-on
    kSoup = 4,
    kSteak = 5,
    kCoffee = 6,
    kMenu = 7,
    kBeer = 8,
    kBread = 9,
    kSalad = 10,
    kChicken = 11,
    kWater = 12,
};
// Tax codes: 1 at 10 %, 2 at 21 %, 3 at 4 %.
inline constexpr uint32_t kSpain = 12640;
inline constexpr uint32_t kPortugal = 37920;

}  // namespace pricing_site

class PricingSiteTest : public MasterFolderTest {
  protected:
    void SetUp() override {
        // First, because it creates the folder and makes it the working directory before any
        // record is put.
        MasterFolderTest::SetUp();
        // CountryFlags is global to the program, so the old value is kept for TearDown to put
        // back.
        saved_country_ = CountryFlags;
        CountryFlags = pricing_site::kSpain;
        using namespace pricing_site;
        AddTax(1, 10);
        AddTax(2, 21);
        AddTax(3, 4);
        AddArticle(kBurger, "Burger", 7.35, 1);
        // The last argument is the product type; the two add-ons have 1 and the other articles 0.
        AddArticle(kCheese, "Cheese", 0.85, 1, 1);
        AddArticle(kBacon, "Bacon", 1.15, 1, 1);
        AddArticle(kSoup, "Soup", 3.80, 1);
        AddArticle(kSteak, "Steak", 11.90, 1);
        AddArticle(kCoffee, "Coffee", 1.20, 1);
        AddArticle(kMenu, "Menu", 12.00, 1);
        AddArticle(kBeer, "Beer", 2.45, 2);
        AddArticle(kBread, "Bread", 1.25, 3);
        AddArticle(kSalad, "Salad", 3.50, 1);
        AddArticle(kChicken, "Chicken", 9.00, 1);
        AddArticle(kWater, "Water", 1.50, 1);
        // Articles with the same position are alternatives: soup or salad, steak or chicken, beer
        // or water. Only the steak has an extra cost, 2.50.
        AddMenuEntry(kMenu, 1, kSoup, 0);
        AddMenuEntry(kMenu, 1, kSalad, 0);
        AddMenuEntry(kMenu, 2, kSteak, 2.50);
        AddMenuEntry(kMenu, 2, kChicken, 0);
        AddMenuEntry(kMenu, 3, kBeer, 0);
        AddMenuEntry(kMenu, 3, kWater, 0);
        AddLocal(1, "1:20", 0);
    }
    void TearDown() override {
        CountryFlags = saved_country_;
        MasterFolderTest::TearDown();
    }

    void AddTax(int code, double rate) {
        TypedParamRecord record;
        CopyText(record.param_type, "TIVA");
        // The tax code is stored as text, so code 2 becomes "2"; the rate is in percent.
        CopyText(record.code, String::Format("%d", code).View());
        record.param_value = rate;
        site_.Put(record);
    }
    // Puts an article with the same price in all five price fields and the same tax at the table
    // and for direct sale. The result refers to last_article_, a copy that the next call
    // overwrites; changes made to it reach the site only through PutArticle.
    ProductRecord& AddArticle(int code, const char* name, double price, int tax, int type = 0) {
        ProductRecord record;
        record.code = code;
        CopyText(record.name, name);
        CopyText(record.short_name, name);
        CopyText(record.button_name, name);
        record.order_code = 100 + code;
        record.product_type = type;
        record.price1 = record.price2 = price;
        record.price3 = record.price4 = record.price5 = price;
        record.table_tax = tax;
        record.direct_tax = tax;
        record.forsale = 1;
        site_.Put(record);
        return last_article_ = record;
    }
    void PutArticle(const ProductRecord& record) { site_.Put(record); }
    void AddMenuEntry(int menu, int position, int article, double cost) {
        PromotionRecord record;
        record.menu_code = menu;
        record.product_pos = position;
        record.product_code = article;
        record.cost = cost;
        site_.Put(record);
    }
    void AddLocal(int code, const char* tables, int flags) {
        LocalRecord local;
        local.code = code;
        CopyText(local.tables, tables);
        local.mloc_autf = flags;
        local.price_type = 1;
        site_.Put(local);
    }
    void AddParam(int terminal, const char* code, const char* text, int value = 0) {
        ParamRecord record;
        record.codigo = terminal;
        CopyText(record.tipo, code);
        CopyText(record.dscr, text);
        record.valor = value;
        site_.Put(record);
    }

    // An item of the article at its price at table 1, taxed as a receipt there.
    LineItem Item(int article, double quantity) {
        LineItem item;
        item.operation_type = 1;
        item.product_code = article;
        item.qnt = quantity;
        // The price comes from the table, not from the constants above, so it follows the records
        // as they stand now. A test that changes an article must do so before asking for the item.
        item.base_price = table_.ArticlePrice(0, article);
        item.pre_campaign_price = item.base_price;
        item.info_version = 1;
        // Last, so that the item already has its article, quantity and price when the tax is
        // applied.
        table_.ApplyItemTax(item, 1);
        return item;
    }

    SiteTables site_;
    ProductRecord last_article_;
    // Built with the fixture, before SetUp has put any record, so it must not be asked for prices
    // in a constructor.
    Mesa table_{1, 1, true};

  private:
    uint32_t saved_country_ = 0;
};

inline void ExpectMoney(double expected, double actual, const char* what = "") {
    // Prices such as 7.35 have no exact binary form, so sums may differ slightly; a millionth
    // allows for that and still catches a difference of one cent.
    EXPECT_NEAR(expected, actual, 1e-6) << what;
}

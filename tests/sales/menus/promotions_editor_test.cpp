// The menus' editors: the changes they make to their tables, and the dialogs driven by touches.
#include "sales/menus/promotions_editor.h"

#include <gtest/gtest.h>

#include "data/catalogue/employee_records.h"
#include "data/catalogue/product_records.h"
#include "sales/menus/touches.h"
#include "support/fake_clock.h"
#include "support/pricing_site.h"
#include "ui/components/component_fixture.h"

using namespace pricing_site;

namespace {

enum EditorCode : int { kOk = 1, kCancel = 2, kCheck = 3, kAdd = 4, kRemove = 5 };

class PromotionsEditorTest : public ComponentFixture, protected PricingSite {
  protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        ClearKeysAndState();
        ClearPointerQueue();
        Fill();
        // The menu alone in the first family, the rest in the second.
        AddFamily(100, "Menus");
        AddFamily(200, "Kitchen");
        AddFamily(201, "Starters");  // a sub-family, listed under its family
        for (int article = kBurger; article <= kWater; ++article) {
            ProductRecord record = *site_.Of<ProductRecord>().GetByCode<ProductRecord>(article);
            record.family_code = article == kMenu ? 100 : 201;
            PutArticle(record);
        }
    }
    void TearDown() override {
        Restore();
        ClearKeys();
        ComponentFixture::TearDown();
    }
    void AddFamily(int code, const char* name) {
        FamilyRecord family;
        family.code = code;
        CopyText(family.name, name);
        site_.Put(family);
    }
    Table& Promotions() { return site_.Of<PromotionRecord>(); }
    Table& Exclusions() { return site_.Of<ExclusionRecord>(); }
    bool Allowed(int position, int article) { return Promotions().Exists({kMenu, position, article}); }

    FakeClock clock_;
};

}  // namespace

TEST_F(PromotionsEditorTest, EntriesAreAddedRemovedAndPricedOnlyWhereTheyCanBe) {
    Table& promotions = Promotions();
    EXPECT_TRUE(AddPromotionEntry(promotions, kMenu, 4, kCoffee));
    ASSERT_TRUE(Allowed(4, kCoffee));
    ExpectMoney(0, promotions.Get<PromotionRecord>({kMenu, 4, kCoffee})->cost);
    // An entry already there keeps its supplement; positions run from 1 to 99.
    EXPECT_FALSE(AddPromotionEntry(promotions, kMenu, 2, kSteak));
    ExpectMoney(2.50, promotions.Get<PromotionRecord>({kMenu, 2, kSteak})->cost);
    EXPECT_FALSE(AddPromotionEntry(promotions, kMenu, 0, kCoffee));
    EXPECT_FALSE(AddPromotionEntry(promotions, kMenu, 100, kCoffee));

    EXPECT_TRUE(SetPromotionCost(promotions, kMenu, 4, kCoffee, 0.755));
    ExpectMoney(0.76, promotions.Get<PromotionRecord>({kMenu, 4, kCoffee})->cost);
    EXPECT_FALSE(SetPromotionCost(promotions, kMenu, 5, kCoffee, 1));
    EXPECT_TRUE(RemovePromotionEntry(promotions, kMenu, 4, kCoffee));
    EXPECT_FALSE(RemovePromotionEntry(promotions, kMenu, 4, kCoffee));
    EXPECT_FALSE(Allowed(4, kCoffee));
}

TEST_F(PromotionsEditorTest, CancelLeavesThePromotionsAsTheyWereAndOkKeepsTheChanges) {
    // The menu's first position is shown with soup selected; the products list starts at the menu
    // itself. Remove takes the soup off, add allows the menu at the position.
    {
        Touches touches({kRemove, kAdd, kCancel}, false);
        EditPromotions();
    }
    EXPECT_TRUE(Allowed(1, kSoup));
    EXPECT_FALSE(Allowed(1, kMenu));
    EXPECT_FALSE(Promotions().IsEditing());
    {
        Touches touches({kRemove, kAdd, kOk}, false);
        EditPromotions();
    }
    EXPECT_FALSE(Allowed(1, kSoup));
    EXPECT_TRUE(Allowed(1, kMenu));
    EXPECT_TRUE(Allowed(1, kSalad));
}

TEST_F(PromotionsEditorTest, ExclusiveProductsAreTheCheckedArticles) {
    ExclusionRecord water;
    water.ex_type = 2;
    water.entity = kWater;
    site_.Put(water);
    ExclusionRecord table_rule;  // another kind of record with the same entity number
    table_rule.ex_type = 3;
    table_rule.entity = kBacon;
    table_rule.entity_type = 4;
    site_.Put(table_rule);
    EXPECT_EQ(ExclusiveProducts(Exclusions()), std::set<int>({kWater}));

    // Bacon comes first by name: checking it adds its record, water stays checked.
    {
        Touches touches({kCheck, kOk}, false);
        EditExclusiveProducts();
    }
    EXPECT_EQ(ExclusiveProducts(Exclusions()), std::set<int>({kBacon, kWater}));
    {
        Touches touches({kCheck, kCancel}, false);
        EditExclusiveProducts();
    }
    EXPECT_EQ(ExclusiveProducts(Exclusions()), std::set<int>({kBacon, kWater}));

    // Unchecked articles that were shown lose their record; others and other kinds stay.
    StoreExclusiveProducts(Exclusions(), {kBacon, kWater, kSoup}, {kSoup});
    EXPECT_EQ(ExclusiveProducts(Exclusions()), std::set<int>({kSoup}));
    EXPECT_TRUE(Exclusions().Exists({0, 3, kBacon, 4, 0, 0}));
}

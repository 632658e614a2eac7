#include <gtest/gtest.h>

#include <algorithm>
#include <new>

#include "sales/menus/menu_model.h"
#include "sales/menus/menu_selection.h"
#include "sales/pricing/recalculation.h"
#include "support/pricing_site.h"

using namespace pricing_site;

namespace {

class MenusTest : public PricingSiteTest {
  protected:
    std::unique_ptr<OrderLine> Chosen(int article, double quantity) {
        auto line = std::make_unique<OrderLine>();
        const double price = table_.ArticlePrice(0, article);
        line->Init(article, quantity, price, 0, price, 0);
        line->main.promotion = 1;
        return line;
    }
    // The issue's menu: soup, steak with its supplement and beer, two of them.
    std::unique_ptr<OrderLine> TwoMenus(const MenuModel& model) {
        std::vector<std::unique_ptr<OrderLine>> choices;
        choices.push_back(Chosen(kSoup, 2));
        choices.push_back(Chosen(kSteak, 2));
        choices.push_back(Chosen(kBeer, 2));
        MenuComposition composition{table_, 0, kMenu, 1, 0, model, 1, 2, false, choices, {}};
        auto line = ComposeMenuAtTablePrice(composition);
        EXPECT_TRUE(std::none_of(choices.begin(), choices.end(), [](const auto& c) { return c != nullptr; }));
        return line;
    }
};

}  // namespace

TEST_F(MenusTest, ModelGroupsThePositionsThatHaveValidArticles) {
    AddArticle(70, "Lunch", 9, 1);
    AddMenuEntry(70, 1, kSoup, 0);
    AddMenuEntry(70, 3, kSteak, 1.5);
    AddMenuEntry(70, 3, kChicken, 0);
    ProductRecord& gone = AddArticle(72, "Gone", 1, 1);
    gone.deleted = 1;
    PutArticle(gone);
    AddMenuEntry(70, 2, 72, 0);
    AddMenuEntry(70, 4, 999, 0);  // no such article

    MenuModel model;
    ASSERT_TRUE(model.Load(70, false));
    EXPECT_EQ(model.group_count, 2);
    EXPECT_EQ(model.choice_group_count, 2);
    EXPECT_EQ(model.GroupSize(0), 1);
    EXPECT_EQ(model.FindInGroup(1, kChicken), 1);
    EXPECT_EQ(model.FindInGroup(0, kChicken), -1);
    ExpectMoney(1.5, model.ArticlePrice(1, kSteak));
    ExpectMoney(0, model.ArticlePrice(0, kSteak));
    EXPECT_EQ(model.ArticleAt(5, 0), 0);
    ExpectMoney(0, model.CostAt(1, 7));

    // With choice groups only the choice position comes first.
    ASSERT_TRUE(model.Load(70, true));
    EXPECT_EQ(model.choice_group_count, 1);
    EXPECT_EQ(model.ArticleAt(0, 0), kSteak);
    EXPECT_EQ(model.ArticleAt(1, 0), kSoup);
    EXPECT_EQ(model.GroupIndex(2), model.group_count);

    // A menu whose only articles are deleted is no menu; the models follow the table.
    AddArticle(71, "Ghost", 5, 1);
    AddMenuEntry(71, 1, 72, 0);
    EXPECT_FALSE(IsChoiceMenu(71));
    EXPECT_FALSE(model.Load(71, false));
    EXPECT_TRUE(model.IsEmpty());
    AddMenuEntry(71, 2, kCoffee, 0);
    EXPECT_TRUE(IsChoiceMenu(71));
    EXPECT_TRUE(IsChoiceMenu(kMenu));
    EXPECT_FALSE(IsChoiceMenu(kSoup));
}

TEST_F(MenusTest, ModelsFollowATableReceivedInTheOldOnesPlace) {
    MenuModel model;
    ASSERT_TRUE(model.Load(kMenu, false));
    ASSERT_EQ(model.group_count, 3);
    // A table received whole takes the old one's place, here its very storage, after as many
    // changes: the models read from the old one go all the same.
    Table* promotions = Table::Lookup(PromotionRecord::kTableName);
    const uint32_t changes = promotions->ChangeCount();
    const auto definition = promotions->SharedDefinition();
    promotions->~Table();
    new (promotions) Table(definition);
    promotions->Register();
    PromotionRecord entry;
    entry.menu_code = kMenu;
    entry.product_pos = 1;
    entry.product_code = kSalad;
    (void)promotions->Put(&entry, false);
    entry.product_code = kSoup;
    for (int i = 0; i < 100 && promotions->ChangeCount() < changes; ++i) {
        entry.cost = i % 2 ? 0.5 : 0;
        (void)promotions->Put(&entry, false);
    }
    ASSERT_EQ(promotions->ChangeCount(), changes);
    ASSERT_TRUE(model.Load(kMenu, false));
    EXPECT_EQ(model.group_count, 1);
}

TEST_F(MenusTest, ComposedMenuPutsTheDifferenceOnTheMainItem) {
    MenuModel model;
    ASSERT_TRUE(model.Load(kMenu, true));
    const auto line = TwoMenus(model);
    ASSERT_TRUE(line);
    ExpectMoney(-3.65, line->main.base_price);
    ExpectMoney(14.50, line->main.pre_campaign_price);
    ExpectMoney(2.50, line->main.campaign_price_extra);
    EXPECT_EQ(line->main.promotion, 1);
    ASSERT_EQ(line->components.size(), 3u);
    EXPECT_EQ(line->components[1].product_code, kSteak);
    ExpectMoney(11.90, line->components[1].base_price);
    ExpectMoney(29.00, line->NetValue());

    for (const uint32_t country : {kSpain, kPortugal}) {
        CountryFlags = country;
        OrderLineList lines;
        lines.Append(std::make_unique<OrderLine>(*line));
        lines.Append(Item(kCoffee, 1));
        lines.Number(1, 900);
        ExpectMoney(30.20, lines.NetTotal());
        lines.PrepareMenusForIssue();
        ExpectMoney(30.20, lines.NetTotal());
        ExpectMoney(country == kSpain ? -3.65 : 0, lines.At(0).main.base_price);
    }
}

TEST_F(MenusTest, SupplementsCarryTheTaxWhenPricesAreKeptWithoutIt) {
    AddLocal(2, "21:30", kLocalPricesWithoutTax);
    const Mesa terrace(21, 2, true);
    const auto local = terrace.Local();
    ASSERT_TRUE(local);
    EXPECT_NEAR(1.10, MenuPriceFactor(&*local, terrace, kMenu), 1e-9);
    EXPECT_NEAR(1.21, MenuPriceFactor(&*local, terrace, kBeer), 1e-9);
    const auto plain = table_.Local();
    EXPECT_EQ(1, MenuPriceFactor(&*plain, table_, kMenu));
}

TEST_F(MenusTest, AMenuAtOneOfItsOwnPositionsIsSoldAsAPlainArticle) {
    AddArticle(60, "Loop", 5, 1);
    AddMenuEntry(60, 1, 60, 0);
    AddMenuEntry(60, 2, kCoffee, 0.30);
    MenuModel model;
    ASSERT_TRUE(model.Load(60, true));
    MenuComposition composition{table_, 0, 60, 1, 0, model, 1, 1, false, {}, {}};
    const auto line = ComposeMenuAtTablePrice(composition);
    ASSERT_TRUE(line);
    ASSERT_EQ(line->components.size(), 2u);
    EXPECT_EQ(line->components[0].product_code, 60);
    ExpectMoney(5.00 + 0.30, line->NetValue());
}

TEST_F(MenusTest, AFixedChoiceMenuIsComposedIntoTheSameLineOneLevelDeeper) {
    AddArticle(61, "Kids", 8, 1);
    AddMenuEntry(61, 1, kMenu, 0);
    AddMenuEntry(61, 2, kWater, 0);
    MenuModel model;
    ASSERT_TRUE(model.Load(61, true));
    MenuComposition composition{table_, 0, 61, 1, 0, model, 1, 1, false, {}, {}};
    const auto line = ComposeMenuAtTablePrice(composition);
    ASSERT_TRUE(line);
    ASSERT_EQ(line->components.size(), 2u);
    EXPECT_EQ(line->components[0].product_code, kMenu);
    EXPECT_EQ(line->components[0].promotion, 2);
    EXPECT_EQ(line->components[1].promotion, 1);
    ExpectMoney(8.00, line->NetValue());
}

TEST(MenuButtons, LayoutFillsTheAreaWithoutOverlap) {
    for (const int count : {1, 2, 7, 15}) {
        const auto places = LayoutButtons(count, 54, 26, 1, 1, 1);
        ASSERT_EQ(static_cast<int>(places.size()), count);
        for (size_t i = 0; i < places.size(); ++i) {
            const ButtonRect& a = places[i];
            EXPECT_GT(a.width, 0);
            EXPECT_GT(a.height, 0);
            EXPECT_GE(a.left, 1);
            EXPECT_GE(a.top, 1);
            EXPECT_LE(a.left + a.width, 1 + 54);
            EXPECT_LE(a.top + a.height, 1 + 26);
            for (size_t j = i + 1; j < places.size(); ++j) {
                const ButtonRect& b = places[j];
                const bool apart = a.left + a.width <= b.left || b.left + b.width <= a.left ||
                                   a.top + a.height <= b.top || b.top + b.height <= a.top;
                EXPECT_TRUE(apart) << count << " buttons: " << i << " and " << j;
            }
        }
    }
    const auto one = LayoutButtons(1, 54, 26, 1, 1, 1);
    EXPECT_EQ(one[0].width, 54);
    EXPECT_EQ(one[0].height, 26);
    EXPECT_TRUE(LayoutButtons(0, 54, 26, 1, 1, 1).empty());
}

TEST_F(MenusTest, DiscountTableRepricesAtTheLevelAndDiscountsAMenuAsOne) {
    ProductRecord& burger = AddArticle(kBurger, "Burger", 7.35, 1);
    burger.price2 = 8.00;
    PutArticle(burger);
    ProductRecord& cheese = AddArticle(kCheese, "Cheese", 0.85, 1, kProductAddOn);
    cheese.discount_group = 1;
    PutArticle(cheese);
    const double fractions[] = {0.10, 0.50};

    OrderLine plain(Item(kBurger, 3));
    EXPECT_TRUE(plain.AddComponent(Item(kCheese, 3)));
    EXPECT_TRUE(plain.ApplyDiscountTable(fractions, 0));
    ExpectMoney(2.21, plain.main.DiscountAmount());
    ExpectMoney(1.27, plain.components[0].DiscountAmount());
    EXPECT_TRUE(plain.ApplyDiscountTable(fractions, 2));
    ExpectMoney(8.00, plain.main.base_price);
    ExpectMoney(2.40, plain.main.DiscountAmount());

    ProductRecord& steak = AddArticle(kSteak, "Steak", 11.90, 1);
    steak.price2 = 13.00;
    PutArticle(steak);
    MenuModel model;
    ASSERT_TRUE(model.Load(kMenu, true));
    std::vector<std::unique_ptr<OrderLine>> choices;
    choices.push_back(Chosen(kSoup, 1));
    choices.push_back(Chosen(kSteak, 1));
    choices.push_back(Chosen(kBeer, 1));
    MenuComposition composition{table_, 0, kMenu, 1, 0, model, 1, 1, false, choices, {}};
    auto menu = ComposeMenuAtTablePrice(composition);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->ApplyDiscountTable(fractions, 2));
    ExpectMoney(13.00, menu->components[1].base_price);
    ExpectMoney(12.00 + 2.50 - (3.80 + 13.00 + 2.45), menu->main.base_price);
    // The menu's own fraction for every part, spread to the cent over the menu's value.
    ExpectMoney(1.45, menu->DiscountAmount());
    ExpectMoney(13.05, menu->NetValue());
}

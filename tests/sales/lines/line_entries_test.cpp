// Lines built from radio-terminal entries, choice menus composed from the articles keyed after
// them, and the lines of one table joined to another's.
#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "line_fixture.h"
#include "sales/tables/merge_all_lines.h"
#include "sales/tables/mesa.h"

namespace {

class LineEntries : public LineFixture {
  protected:
    static constexpr int kTwoCourses = 80, kCheapestMenu = 81;

    void SetUp() override {
        LineFixture::SetUp();
        AddArticle(kTwoCourses, "Two courses", 0, 0, 80);
        AddArticle(kCheapestMenu, "Lunch", 0, 0, 81);
        Choice(kTwoCourses, 1, kSoup, 0);
        Choice(kTwoCourses, 1, kSalad, 0);
        Choice(kTwoCourses, 2, kCola, 0);
        Choice(kTwoCourses, 2, kWater, 0);
        // Soup and cola fit both positions; soup is dear at the first, cola at the second.
        Choice(kCheapestMenu, 1, kSoup, 3);
        Choice(kCheapestMenu, 1, kCola, 0);
        Choice(kCheapestMenu, 2, kSoup, 0);
        Choice(kCheapestMenu, 2, kCola, 2);
    }
    void Choice(int menu, int position, int article, double cost) {
        PromotionRecord record;
        record.menu_code = menu;
        record.product_pos = position;
        record.product_code = article;
        record.cost = cost;
        site.Put(record);
    }

    Mesa table{5, 1, true};
};

}  // namespace

TEST_F(LineEntries, EntriesBecomeLinesAndAddOnsJoinTheLineBefore) {
    std::vector<OrderLineList::Entry> entries = {{kBurger, 2}, {kCheese, 1}, {kBeer, 0}, {kBeer, 3}};
    EXPECT_EQ(lines.BuildFromEntries(entries, 1, table), 0);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_DOUBLE_EQ(lines.At(0).main.base_price, 2);  // the table's price
    ASSERT_EQ(lines.At(0).components.size(), 1u);
    EXPECT_EQ(lines.At(0).components[0].product_code, kCheese);
    EXPECT_DOUBLE_EQ(lines.At(1).main.qnt, 3);

    std::vector<OrderLineList::Entry> bad = {{kCheese, 1}, {kBeer, 1}, {999, 1}};
    EXPECT_EQ(lines.BuildFromEntries(bad, 1, table), 2);  // an add-on with no line, an unknown article
    EXPECT_TRUE(lines.IsEmpty());
}

TEST_F(LineEntries, TwoMenusNeedFourChosenArticles) {
    std::vector<OrderLineList::Entry> entries = {{kTwoCourses, 2}, {kSoup, 1}, {kCola, 1}, {kSalad, 1}};
    EXPECT_EQ(lines.BuildFromEntries(entries, 1, table), 1);
    EXPECT_TRUE(lines.IsEmpty());

    entries = {{kTwoCourses, 2}, {kSoup, 2}, {kCola, 1}, {kWater, 3}, {kBeer, 1}};
    EXPECT_EQ(lines.BuildFromEntries(entries, 1, table), 0);
    ASSERT_EQ(lines.Count(), 4);  // two menus, the water left over and the beer
    for (int m = 0; m < 2; ++m) {
        const OrderLine& menu = lines.At(m);
        EXPECT_EQ(menu.main.promotion, 1);
        ASSERT_EQ(menu.components.size(), 2u);
        EXPECT_EQ(menu.components[0].product_code, kSoup);
        EXPECT_EQ(menu.components[1].product_code, m == 0 ? kCola : kWater);
        EXPECT_EQ(menu.components[1].promotion, 1);
    }
    EXPECT_EQ(lines.At(2).main.product_code, kWater);  // used in part, the rest is a line of its own
    EXPECT_DOUBLE_EQ(lines.At(2).main.qnt, 2);
    EXPECT_EQ(lines.At(3).main.product_code, kBeer);
}

TEST_F(LineEntries, ArticlesThatFitSeveralGroupsTakeTheCheapestAssignment) {
    std::vector<OrderLineList::Entry> entries = {{kCheapestMenu, 1}, {kSoup, 1}, {kCola, 1}};
    EXPECT_EQ(lines.BuildFromEntries(entries, 1, table), 0);
    ASSERT_EQ(lines.Count(), 1);
    const OrderLine& menu = lines.At(0);
    ASSERT_EQ(menu.components.size(), 2u);
    EXPECT_EQ(menu.components[0].product_code, kCola);  // the cola at the first position, for 0
    EXPECT_EQ(menu.components[1].product_code, kSoup);  // the soup at the second, for 0
    EXPECT_DOUBLE_EQ(menu.main.campaign_price_extra, 0);
    EXPECT_DOUBLE_EQ(menu.main.base_price, 2 - 4);  // menu price + costs - the parts' own prices
    EXPECT_DOUBLE_EQ(menu.NetValue(), 2);
}

TEST_F(LineEntries, JoiningTablesMergesEqualLinesUnlessTheLocalKeepsThemApart) {
    LocalRecord local;
    local.code = 1;
    site.Put(local);
    auto source = [] {
        OrderLineList moving;
        moving.AddArticle(kBeer, 1, 2, 1, nullptr, false);
        moving.AddArticle(kBurger, 1, 8, 1, nullptr, false);
        return moving;
    };
    table.lines.AddArticle(kBeer, 1, 2, 1, nullptr, false);
    OrderLineList moving = source();
    MergeAllLines(table, moving);
    EXPECT_TRUE(moving.IsEmpty());
    ASSERT_EQ(table.lines.Count(), 2);
    EXPECT_DOUBLE_EQ(table.lines.At(0).main.qnt, 2);

    local.mloc_autf = kLocalNoLineMerge;
    site.Put(local);
    moving = source();
    MergeAllLines(table, moving);
    EXPECT_EQ(table.lines.Count(), 4);
}

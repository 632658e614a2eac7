// Regrouping a table's articles into its menus, judged against every possible grouping of small
// tables and against the quantities the table held.
#include "sales/menus/menu_grouping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/catalogue/local_records.h"
#include "sales/lines/order_line_list.h"
#include "sales/menus/menu_model.h"
#include "support/pricing_site.h"

using namespace pricing_site;

namespace {

constexpr double kMenuPrice = 12.00;

class MenuGroupingTest : public PricingSiteTest {
  protected:
    void SetUp() override {
        PricingSiteTest::SetUp();
        // Salad is a starter (no supplement) or a main course (1.00), so the groups compete for it.
        AddMenuEntry(kMenu, 2, kSalad, 1.00);
    }

    void FreeMode() { SetOption(41, 1); }
    void SetOption(int number, int value) {
        LocalSettingRecord setting;
        setting.local_code = 1;
        setting.conf_id = number;
        setting.value = value;
        site_.Put(setting);
    }

    // A menu line of quantity composed from one article per group; 0 leaves the group empty.
    std::unique_ptr<OrderLine> Menu(std::vector<int> articles, double quantity) {
        MenuModel model;
        EXPECT_TRUE(model.Load(kMenu, true));
        std::vector<std::unique_ptr<OrderLine>> choices;
        for (const int article : articles) {
            if (!article) {
                choices.push_back(nullptr);
                continue;
            }
            auto line = std::make_unique<OrderLine>(Item(article, quantity));
            line->main.promotion = 1;
            choices.push_back(std::move(line));
        }
        MenuComposition composition{table_, 0, kMenu, 1, 0, model, 1, quantity, false, choices, {}};
        return ComposeMenuAtTablePrice(composition);
    }
    std::unique_ptr<OrderLine> Loose(int article, double quantity) {
        return std::make_unique<OrderLine>(Item(article, quantity));
    }

    // One row per line: article x quantity @ unit price, then its components.
    static std::string Describe(const OrderLineList& lines) {
        std::string text;
        lines.ForEachLine([&](const OrderLine& line) {
            text += String::Format("\n  %d x %g @ %.2f:", line.main.product_code, line.main.qnt,
                                   line.main.base_price)
                        .CStr();
            for (const LineItem& part : line.components)
                text += String::Format(" %d x %g (%d)", part.product_code, part.qnt, part.promotion).CStr();
        });
        return text;
    }
    static std::map<int, double> Quantities(const OrderLineList& lines) {
        std::map<int, double> quantities;
        lines.ForEachItem([&](const LineItem& item) {
            if (std::fabs(item.qnt) > 1e-9) quantities[item.product_code] += item.qnt;
        });
        return quantities;
    }
    static void ExpectSameQuantities(const std::map<int, double>& before, const OrderLineList& after) {
        const auto now = Quantities(after);
        ASSERT_EQ(before.size(), now.size());
        for (const auto& [article, quantity] : before)
            EXPECT_NEAR(quantity, now.at(article), 1e-6) << article;
    }
    // Every part of every menu line sits in a group that takes it, and no group holds more than the
    // menu's quantity.
    static void ExpectValidGrouping(const OrderLineList& lines) {
        MenuModel model;
        ASSERT_TRUE(model.Load(kMenu, false));
        lines.ForEachLine([&](const OrderLine& line) {
            if (line.main.promotion == 0) return;
            EXPECT_EQ(line.main.promotion, 1);
            std::vector<double> held(static_cast<size_t>(model.group_count), 0);
            std::vector<std::pair<int, double>> parts;
            for (const LineItem& part : line.components)
                if (part.promotion == 1) parts.emplace_back(int{part.product_code}, double{part.qnt});
            // The parts must fit the groups one to one; try them in the order given, the way a
            // person reading the line would.
            std::function<bool(size_t)> fits = [&](size_t at) {
                if (at == parts.size()) return true;
                for (int g = 0; g < model.group_count; ++g) {
                    if (model.FindInGroup(g, parts[at].first) < 0) continue;
                    if (held[g] + parts[at].second > line.main.qnt + 1e-6) continue;
                    held[g] += parts[at].second;
                    if (fits(at + 1)) return true;
                    held[g] -= parts[at].second;
                }
                return false;
            };
            EXPECT_TRUE(fits(0)) << "menu of " << line.main.qnt << " with " << parts.size() << " parts";
        });
    }
};

// The lowest total of every way to give the table's article units to the menus' positions: each
// position takes one unit of an article its group takes, or none; what no position takes is sold
// at its own price.
class Groupings {
  public:
    Groupings(const MenuModel& model, int menu_units, std::map<int, int> units, std::map<int, double> prices)
        : model_(model),
          positions_(menu_units * model.group_count),
          units_(std::move(units)),
          prices_(std::move(prices)),
          menu_units_(menu_units) {}

    double Lowest() {
        best_ = 1e18;
        Visit(0, 0);
        return best_;
    }

  private:
    void Visit(int position, double supplements) {
        if (position == positions_) {
            double total = menu_units_ * kMenuPrice + supplements;
            for (const auto& [article, count] : units_) total += count * prices_[article];
            best_ = std::min(best_, total);
            return;
        }
        const int group = position % model_.group_count;
        Visit(position + 1, supplements);
        for (auto& [article, count] : units_) {
            if (count == 0 || model_.FindInGroup(group, article) < 0) continue;
            --count;
            Visit(position + 1, supplements + model_.ArticlePrice(group, article));
            ++count;
        }
    }

    const MenuModel& model_;
    int positions_;
    std::map<int, int> units_;
    std::map<int, double> prices_;
    int menu_units_;
    double best_ = 0;
};

}  // namespace

TEST_F(MenuGroupingTest, TablesWithoutMenusOrWithoutACompleteArrangementStayAsTheyWere) {
    OrderLineList plain;
    plain.Append(Loose(kSoup, 2));
    plain.Append(Loose(kBeer, 1));
    EXPECT_EQ(OptimiseMenuGrouping(plain, &table_).outcome, MenuGrouping::Unchanged);
    ASSERT_EQ(plain.Count(), 2);
    EXPECT_EQ(plain.At(0).main.qnt, 2);

    // A part that no position of the menu takes any more can go nowhere but its own menu, which
    // then stays short of its drink.
    OrderLineList lines;
    auto menu = Menu({kSoup, kSteak, 0}, 1);
    menu->components[1].product_code = kCoffee;
    lines.Append(std::move(menu));
    lines.Append(Loose(kWater, 1));
    const double total = lines.NetTotal();
    EXPECT_EQ(OptimiseMenuGrouping(lines, &table_).outcome, MenuGrouping::Unchanged);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.At(0).components[1].product_code, kCoffee);
    ExpectMoney(total, lines.NetTotal());
}

TEST_F(MenuGroupingTest, AMenuShortOfAPartTakesItFromALooseLine) {
    OrderLineList lines;
    auto menu = Menu({kSoup, kSteak, kBeer}, 2);
    // One beer of the two was taken off, and gave its price back to the menu's own item.
    menu->components[2].qnt = 1;
    menu->main.base_price += 2.45 / 2;
    lines.Append(std::move(menu));
    lines.Append(Loose(kBeer, 3));
    lines.Append(Loose(kCoffee, 1));
    const auto before = Quantities(lines);
    EXPECT_FALSE(IsMenuComplete(lines.At(0)));

    EXPECT_EQ(OptimiseMenuGrouping(lines, &table_).outcome, MenuGrouping::Regrouped);
    ExpectSameQuantities(before, lines);
    ExpectValidGrouping(lines);
    const OrderLine* regrouped = lines.FindArticle(kMenu);
    ASSERT_TRUE(regrouped);
    EXPECT_TRUE(IsMenuComplete(*regrouped));
    EXPECT_EQ(regrouped->main.qnt, 2);
    EXPECT_NEAR(regrouped->ArticleQuantity(kBeer), 2, 1e-9);
    ExpectMoney(2 * (kMenuPrice + 2.50) + 2 * 2.45 + 1.20, lines.NetTotal());
}

TEST_F(MenuGroupingTest, FreeModeFindsTheLowestTotalOfEveryGrouping) {
    FreeMode();
    MenuModel model;
    ASSERT_TRUE(model.Load(kMenu, false));
    const std::vector<int> articles = {kSoup, kSalad, kSteak, kChicken, kBeer, kWater, kCoffee};
    std::map<int, double> prices;
    for (const int article : articles) prices[article] = table_.ArticlePrice(0, article);

    std::mt19937 random(20261229);
    for (int round = 0; round < 200; ++round) {
        OrderLineList lines;
        double addons = 0;
        std::map<int, int> units;
        int menu_units = 0;
        const int menus = 1 + static_cast<int>(random() % 2);
        for (int m = 0; m < menus; ++m) {
            const int quantity = (menus == 1 && random() % 2) ? 2 : 1;
            std::vector<int> chosen;
            for (int g = 0; g < model.group_count; ++g) {
                // Now and then a group is left empty, so that the menus compete for what is loose.
                const int size = model.GroupSize(g);
                const int pick = static_cast<int>(random() % static_cast<unsigned>(size + 1));
                chosen.push_back(pick < size ? model.ArticleAt(g, pick) : 0);
            }
            // Which supplement a menu short of a part was sold with is only certain when each of its
            // parts fits one group.
            if (std::count(chosen.begin(), chosen.end(), 0) > 0)
                for (size_t g = 0; g < chosen.size(); ++g)
                    if (chosen[g] == kSalad) chosen[g] = g == 0 ? kSoup : kChicken;
            for (const int article : chosen)
                if (article) units[article] += quantity;
            OrderLine* menu = lines.Append(Menu(chosen, quantity));
            menu_units += quantity;
            // Add-ons keep their own price wherever they end up.
            if (random() % 3 == 0) {
                const LineItem bacon = Item(kBacon, 1 + random() % 2);
                ASSERT_TRUE(menu->AddComponent(bacon));
                addons += bacon.NetValue();
            }
        }
        const int loose = static_cast<int>(random() % 5);
        for (int n = 0; n < loose; ++n) {
            const int article = articles[random() % articles.size()];
            const int quantity = 1 + static_cast<int>(random() % 2);
            OrderLine* line = lines.Append(Loose(article, quantity));
            units[article] += quantity;
            if (random() % 4 == 0) {
                const LineItem cheese = Item(kCheese, 1);
                ASSERT_TRUE(line->AddComponent(cheese));
                addons += cheese.NetValue();
            }
        }
        const auto before = Quantities(lines);
        const double lowest = Groupings(model, menu_units, units, prices).Lowest() + addons;
        OrderLineList strict = lines;

        const std::string table = Describe(lines);
        const MenuGroupingRun run = OptimiseMenuGrouping(lines, &table_);
        SCOPED_TRACE("round " + std::to_string(round) + ":" + table + "\nregrouped:" + Describe(lines));
        EXPECT_EQ(run.outcome, MenuGrouping::Regrouped);
        EXPECT_LT(run.steps, kMaxMenuGroupingSteps);
        EXPECT_NEAR(lowest, lines.NetTotal(), 0.005);
        ExpectSameQuantities(before, lines);
        ExpectValidGrouping(lines);

        // Outside free mode the menus keep their own parts; whatever comes of it, nothing is lost.
        SetOption(41, 0);
        (void)OptimiseMenuGrouping(strict, &table_);
        ExpectSameQuantities(before, strict);
        ExpectValidGrouping(strict);
        FreeMode();
    }
}

TEST_F(MenuGroupingTest, TheSearchOfAHugeTableStopsAtItsBoundWithAValidGrouping) {
    FreeMode();
    OrderLineList lines;
    for (int m = 0; m < 40; ++m)
        lines.Append(Menu({m % 2 ? kSalad : kSoup, m % 3 ? kChicken : kSteak, kBeer}, 1));
    for (const int article : {kSoup, kSalad, kSteak, kChicken, kBeer, kWater})
        for (int n = 0; n < 10; ++n) lines.Append(Loose(article, 1));
    const auto before = Quantities(lines);
    const double total = lines.NetTotal();

    const MenuGroupingRun run = OptimiseMenuGrouping(lines, &table_);
    EXPECT_EQ(run.outcome, MenuGrouping::Regrouped);
    EXPECT_GE(run.steps, kMaxMenuGroupingSteps);
    EXPECT_LE(run.steps, kMaxMenuGroupingSteps + 20);
    ExpectSameQuantities(before, lines);
    ExpectValidGrouping(lines);
    EXPECT_LE(lines.NetTotal(), total + 1e-6);
}

TEST_F(MenuGroupingTest, DiscountsAndAddOnsKeepTheirValueThroughARegrouping) {
    FreeMode();
    // A menu with a discount, alone with its parts: regrouping it changes nothing it costs.
    OrderLineList lines;
    auto menu = Menu({kSoup, kSteak, kBeer}, 1);
    menu->main.discount = 1.50;
    lines.Append(std::move(menu));
    const double total = lines.NetTotal();
    EXPECT_EQ(OptimiseMenuGrouping(lines, &table_).outcome, MenuGrouping::Regrouped);
    ExpectMoney(total, lines.NetTotal());

    // A loose burger line with one cheese for two burgers fills the empty main course: the cheese
    // goes with the burger into the menu at its own price, the other burger stays as it was.
    AddMenuEntry(kMenu, 2, kBurger, 0);
    OrderLineList burgers;
    burgers.Append(Menu({kSoup, 0, kBeer}, 1));
    auto loose = Loose(kBurger, 2);
    ASSERT_TRUE(loose->AddComponent(Item(kCheese, 1)));
    burgers.Append(std::move(loose));
    const auto before = Quantities(burgers);
    EXPECT_EQ(OptimiseMenuGrouping(burgers, &table_).outcome, MenuGrouping::Regrouped);
    ExpectSameQuantities(before, burgers);
    ExpectMoney(kMenuPrice + 0.85 + 7.35, burgers.NetTotal());
}

TEST_F(MenuGroupingTest, AddOnsOfMenusGoBackOnePerMenuLineTheLastTakingTheRest) {
    FreeMode();
    // The two menus differ by less than one unit of price, so their add-ons are filed together.
    OrderLineList lines;
    auto first = Menu({kSoup, kSteak, kBeer}, 1);
    ASSERT_TRUE(first->AddComponent(Item(kBacon, 2)));
    lines.Append(std::move(first));
    lines.Append(Menu({kSoup, kChicken, kBeer}, 1));
    const auto before = Quantities(lines);
    const double total = lines.NetTotal();

    EXPECT_EQ(OptimiseMenuGrouping(lines, &table_).outcome, MenuGrouping::Regrouped);
    ExpectSameQuantities(before, lines);
    ExpectMoney(total, lines.NetTotal());
    ASSERT_EQ(lines.Count(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(lines.At(i).ArticleQuantity(kBacon), 1, 1e-9) << i;

    // Outside free mode a cancelled menu and a menu with no configuration left are not touched.
    SetOption(41, 0);
    OrderLineList kept;
    auto cancelled = Menu({kSoup, kSteak, kBeer}, 1);
    cancelled->ForEachItem([](LineItem& item) { item.qnt = -1; });
    kept.Append(std::move(cancelled));
    AddArticle(70, "Old menu", 9, 1);
    auto old = Loose(70, 1);
    old->main.promotion = 1;
    ASSERT_TRUE(old->AddComponent(Item(kSoup, 1)));
    kept.Append(std::move(old));
    kept.Append(Loose(kBeer, 1));
    const double kept_total = kept.NetTotal();
    (void)OptimiseMenuGrouping(kept, &table_);
    ExpectMoney(kept_total, kept.NetTotal());
    EXPECT_NEAR(kept.ArticleQuantity(kSoup), 0, 1e-9);
    EXPECT_NEAR(kept.FindArticle(70)->ArticleQuantity(kSoup), 1, 1e-9);
}

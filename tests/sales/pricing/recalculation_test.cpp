/*
 * Checks that amounts stay exact to the cent when an order is recalculated: offers, discounts,
 * menu differences, minimum consumption, withholding, service charge and tax refund. The tests
 * build an OrderLineList from fixture articles, run one operation on it and compare the net value
 * of lines, components and totals. The expected cents depend on where rounding happens, so they
 * also fix the order of rounding and adding. Country flags, program settings and parameters select
 * the rule that applies, and settings made by a test are removed again because they outlive its
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "data/catalogue/document_records.h"
#include "net/counters/counters.h"
#include "sales/payment/payment_set.h"
#include "sales/pricing/prices.h"
#include "sales/pricing/recalculation.h"
#include "sales/tables/table_list.h"
#include "support/pricing_site.h"

using namespace pricing_site;

namespace {

// Supplies the two sample orders whose totals the expected figures rest on. Their builders use
// EXPECT_TRUE since gtest's fatal ASSERT macros cannot be used in a function that returns a value.
class RecalculationTest : public PricingSiteTest {
  protected:
    // 3 burgers with 3 cheese and 1 bacon, 2 beers and a bread: 31.90.
    OrderLineList BurgerOrder() {
        OrderLineList lines;
        OrderLine* burger = lines.Append(Item(kBurger, 3));
        EXPECT_TRUE(burger->AddComponent(Item(kCheese, 3)));
        EXPECT_TRUE(burger->AddComponent(Item(kBacon, 1)));
        lines.Append(Item(kBeer, 2));
        lines.Append(Item(kBread, 1));
        return lines;
    }
    // 2 menus of soup, steak (supplement 2.50) and beer, as composed, and a coffee: 30.20.
    OrderLineList MenuOrder() {
        OrderLineList lines;
        LineItem menu = Item(kMenu, 2);
        // The parts are listed at full price, 18.15 together, but the menu sells for 14.50. The
        // main item carries the difference of -3.65, so that main item and parts add up to 14.50 a
        // menu, 29.00 for two.
        menu.base_price = 12.00 + 2.50 - (3.80 + 11.90 + 2.45);
        menu.pre_campaign_price = 14.50;
        menu.campaign_price_extra = 2.50;
        menu.promotion = 1;
        OrderLine* line = lines.Append(menu);
        for (const int part : {kSoup, kSteak, kBeer}) {
            LineItem item = Item(part, 2);
            item.promotion = 1;
            EXPECT_TRUE(line->AddComponent(item));
        }
        lines.Append(Item(kCoffee, 1));
        lines.Number(1, 500);
        return lines;
    }
    // Finds the entry by rate, since the order of entries depends on the lines. A missing rate is
    // reported as a failure and gives 0, so the caller's comparison still runs.
    static double TaxAt(const std::vector<TaxSummaryEntry>& entries, double rate) {
        for (const TaxSummaryEntry& entry : entries)
            if (std::fabs(entry.rate - rate) < 1e-6) return entry.tax;
        ADD_FAILURE() << "no entry at " << rate;
        return 0;
    }
};

}  // namespace

TEST_F(RecalculationTest, OfferOnTheBurgerOrderLeavesExactNetsAndTaxes) {
    OrderLineList lines = BurgerOrder();
    ExpectMoney(31.90, lines.NetTotal());

    // The offer is rounded per unit and then multiplied. Cheese: 0.85 x 0.15 = 0.1275, rounded to
    // 0.13, three times 0.39, so 2.55 becomes 2.16. Rounding the whole line at once would leave
    // 2.17.
    lines.ApplyOfferFactor(0.15);

    const OrderLine& burger = lines.At(0);
    ExpectMoney(18.75, burger.main.NetValue(), "burger");
    ExpectMoney(2.16, burger.components[0].NetValue(), "cheese");
    ExpectMoney(0.98, burger.components[1].NetValue(), "bacon");
    ExpectMoney(4.16, lines.At(1).NetValue(), "beer");
    ExpectMoney(1.06, lines.At(2).NetValue(), "bread");
    ExpectMoney(27.11, lines.NetTotal());

    const auto taxes = TaxSummary(lines, false);
    ASSERT_EQ(taxes.size(), 3u);
    ExpectMoney(10, taxes[0].rate);  // first seen first
    ExpectMoney(0.04, TaxAt(taxes, 4));
    ExpectMoney(1.99, TaxAt(taxes, 10));
    ExpectMoney(0.72, TaxAt(taxes, 21));
    // Burger, cheese and bacon share the 10 % entry: 18.75 + 2.16 + 0.98.
    ExpectMoney(21.89, taxes[0].value);

    // Giving the same offer again leaves every figure where it was.
    lines.ApplyOfferFactor(0.15);
    // The factor is applied to the list price, not to the price already reduced, and the new offer
    // replaces the old one. That is also why factor 0 restores the order.
    ExpectMoney(27.11, lines.NetTotal());
    // No offer at all gives the order back at its prices.
    lines.ApplyOfferFactor(0);
    ExpectMoney(31.90, lines.NetTotal());
}

TEST_F(RecalculationTest, DiscountOnTheBurgerOrderGivesTheSameCents) {
    OrderLineList lines = BurgerOrder();
    lines.DiscountByFactor(0.15);
    ExpectMoney(18.75, lines.At(0).main.NetValue(), "burger");
    ExpectMoney(2.16, lines.At(0).components[0].NetValue(), "cheese");
    ExpectMoney(0.98, lines.At(0).components[1].NetValue(), "bacon");
    ExpectMoney(4.16, lines.At(1).NetValue(), "beer");
    ExpectMoney(1.06, lines.At(2).NetValue(), "bread");
    ExpectMoney(27.11, lines.NetTotal());
    // A discount reaches the same cents as an offer but is kept apart from it, so the offer total
    // stays zero.
    ExpectMoney(0, lines.OfferTotal());
}

TEST_F(RecalculationTest, MenuDifferenceStaysOnTheMainItemUnderSpanishRules) {
    OrderLineList lines = MenuOrder();
    ExpectMoney(30.20, lines.NetTotal());

    // The difference remains a negative price on the main item. This step also fills in what the
    // issued document needs: the number of components, the menu's total and each part's link to
    // its main item.
    lines.PrepareMenusForIssue();

    ExpectMoney(-3.65, lines.At(0).main.base_price);
    ExpectMoney(30.20, lines.NetTotal());
    const LineItem& menu = lines.At(0).main;
    EXPECT_EQ(menu.components_num, 3);
    ExpectMoney(29.00, menu.item_total);
    EXPECT_EQ(lines.At(0).components[1].parent_id, menu.seq_number);
    EXPECT_EQ(menu.menus_as_discount, 0);
}

TEST_F(RecalculationTest, MenuDifferenceIsSpreadAsDiscountsUnderPortugueseRules) {
    CountryFlags = kPortugal;
    OrderLineList lines = MenuOrder();

    // Here the main item may not stay negative: its price becomes 0 and the 2 x 3.65 = 7.30 is
    // taken off the parts as discounts, leaving the menu at 29.00.
    lines.PrepareMenusForIssue();

    const OrderLine& menu = lines.At(0);
    ExpectMoney(0, menu.main.base_price);
    ExpectMoney(30.20, lines.NetTotal());
    ExpectMoney(29.00, menu.NetValue());
    ExpectMoney(7.30, menu.DiscountAmount());
    ExpectMoney(14.50, menu.ExtraNumber(306, 0));
    // Every part carries its share and none turns negative; the parts keep their list prices.
    ExpectMoney(1.53, menu.components[0].DiscountAmount(), "soup");
    ExpectMoney(4.79, menu.components[1].DiscountAmount(), "steak");
    ExpectMoney(0.98, menu.components[2].DiscountAmount(), "beer");
    for (const LineItem& part : menu.components) {
        EXPECT_GT(part.NetValue(), 0);
        EXPECT_EQ(part.menus_as_discount, 1);
    }
    ExpectMoney(11.90, menu.components[1].base_price);
    ExpectMoney(1.20, lines.At(1).NetValue(), "coffee untouched");
}

TEST_F(RecalculationTest, LegacyMenusKeepTheDifferenceEvenUnderPortugueseRules) {
    CountryFlags = kPortugal;
    // This setting overrides the country rule, so the result matches the one without the flag. It
    // is removed before the checks so that it cannot reach other tests.
    ProgramSettings.Set("LegacyMenus", "1");
    OrderLineList lines = MenuOrder();
    lines.PrepareMenusForIssue();
    ProgramSettings.Remove("LegacyMenus");
    ExpectMoney(-3.65, lines.At(0).main.base_price);
    ExpectMoney(30.20, lines.NetTotal());
}

TEST_F(RecalculationTest, SpreadAmountsAddUpToTheCent) {
    // The first price belongs to the main item and the other two to its components. In the first
    // case three equal shares of 0.33 would lose a cent, which the second item takes. In the last,
    // 0.31 on 3.10 is a tenth of each price.
    struct Case {
        double prices[3];
        double amount;
        double expected[3];
    } cases[] = {
        {{1.00, 1.00, 1.00}, 1.00, {0.33, 0.34, 0.33}},
        {{1.00, 1.00, 1.00}, 5.00, {1.00, 1.00, 1.00}},  // never more than the line is worth
        {{2.00, 0.10, 1.00}, 0.31, {0.20, 0.01, 0.10}},
    };
    for (const Case& c : cases) {
        OrderLine line(Item(kSoup, 1));
        line.main.base_price = c.prices[0];
        for (int i = 1; i < 3; ++i) {
            LineItem item = Item(kCheese, 1);
            item.base_price = c.prices[i];
            EXPECT_TRUE(line.AddComponent(item));
        }
        line.SpreadDiscount(c.amount);
        ExpectMoney(c.expected[0], line.main.DiscountAmount());
        ExpectMoney(c.expected[1], line.components[0].DiscountAmount());
        ExpectMoney(c.expected[2], line.components[1].DiscountAmount());
        // The line's own discount must equal the sum of its items, so no cent is lost or added
        // between the two.
        ExpectMoney(c.expected[0] + c.expected[1] + c.expected[2], line.DiscountAmount());
    }
}

TEST_F(RecalculationTest, RunningTimeProductsWithoutQuantityTakeNoOfferOrDiscount) {
    // With quantity 0 any amount per unit would mean dividing by zero. The add-on has quantity 1
    // and must still get its share, so the line cannot simply be skipped.
    OrderLine line(Item(kCoffee, 0));
    LineItem add_on = Item(kCheese, 1);
    EXPECT_TRUE(line.AddComponent(add_on));
    ProgramSettings.Set("LegacyMenus", "1");
    line.ApplyOfferFactor(0.5, 0, 0);
    ProgramSettings.Remove("LegacyMenus");
    const double fractions[] = {0.1};
    EXPECT_TRUE(line.ApplyDiscountTable(fractions, 0));
    // An infinite or NaN value would spread into every later total, so both fields are checked on
    // the main item and the add-on.
    line.ForEachItem([](const LineItem& item) {
        EXPECT_TRUE(std::isfinite(item.offer));
        EXPECT_TRUE(std::isfinite(item.discount));
    });
    EXPECT_EQ(line.main.offer, 0);
    ExpectMoney(0.43, line.components[0].OfferAmount());
    // The discount is taken from the full 0.85, not from what the offer leaves: 0.085 rounds to
    // 0.09. The offer before it was 0.425, rounded to 0.43.
    ExpectMoney(0.09, line.components[0].discount);
    LineItem empty = Item(kCoffee, 0);
    // Spreading an amount of 1 over no units leaves the discount at 0.
    SetDiscountFromAmount(empty, 1);
    EXPECT_EQ(empty.discount, 0);
}

TEST_F(RecalculationTest, ConsumptionLineChargesWhatTheRestFallsShortOf) {
    AddArticle(30, "Minimum", 20.00, 1, kProductConsumption);
    struct Case {
        double others;
        double charged;
    } cases[] = {{15.00, 5.00}, {25.00, 0}};
    // With 15.00 of other lines the charge fills the gap to 20.00. With 25.00 it drops to zero and
    // never turns into a credit. The minimum itself reads 20.00 either way.
    for (const Case& c : cases) {
        OrderLineList lines;
        LineItem other = Item(kSteak, 1);
        other.base_price = c.others;
        lines.Append(other);
        lines.Append(Item(30, 1));
        lines.Recalculate();
        ExpectMoney(c.charged, lines.At(1).NetValue());
        ExpectMoney(20.00, lines.MinimumConsumption());
    }

    // Two minimum charges become one, with the prices added under "MNCSAD".
    AddParam(0, "MNCSAD", "", 1);
    OrderLineList lines;
    lines.Append(Item(30, 1));
    lines.Append(Item(kSoup, 1));
    lines.Append(Item(30, 1));
    lines.Recalculate();
    // The charge that remains stands after the soup, and what it charges is the joint minimum less
    // the soup.
    ASSERT_EQ(lines.Count(), 2);
    ExpectMoney(40.00, lines.At(1).main.base_price);
    ExpectMoney(40.00 - 3.80, lines.At(1).NetValue());
}

TEST_F(RecalculationTest, WithholdingIsTheLastWithholdingLineOnTheValueBeforeTax) {
    ProductRecord& withholding = AddArticle(31, "Retention", 0, 1, kProductWithholding);
    // price3 holds the percentage for this kind of article, not an amount.
    withholding.price3 = 15;
    PutArticle(withholding);
    OrderLineList lines;
    lines.Append(Item(31, 1));
    lines.Append(Item(kSteak, 1));  // 11.90 with 10 %: 10.82 before tax
    // A second withholding line with another quantity. One line must remain, at the end, and the
    // quantity 3 must not multiply it: 15 % of 10.82 is 1.62, taken off.
    lines.Append(Item(31, 3));
    lines.Recalculate();
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.At(1).main.product_code, 31);
    ExpectMoney(-1.62, lines.At(1).NetValue());
    ASSERT_TRUE(lines.WithholdingItem());
    // Hands the line over and removes it from the order, so a second lookup finds none.
    const auto taken = lines.TakeWithholding();
    ASSERT_TRUE(taken);
    EXPECT_EQ(lines.Count(), 1);
    EXPECT_FALSE(lines.WithholdingItem());
}

TEST_F(RecalculationTest, ServiceChargeOncePerServiceArticleOfTheLinesLocals) {
    ProductRecord& service = AddArticle(40, "Service", 0, 1, kProductServiceTax);
    // For service articles price3 is the percentage and price5 the step the result is rounded to:
    // 10 % of 33.33 is 3.333, which becomes 3.35. A step of 0 leaves plain cents.
    service.price3 = 10;
    service.price4 = 0;
    service.price5 = 0.05;
    PutArticle(service);
    ExpectMoney(3.35, ArticlePercentPrice(service, 33.33));
    ProductRecord& terrace = AddArticle(41, "Terrace", 0, 1, kProductServiceTax);
    terrace.price3 = 20;
    terrace.price5 = 0;
    PutArticle(terrace);
    // Tables 21 to 30 belong to local 2 and 31 to 40 to local 3. Each local names its service
    // article in its own TXSERV parameter, and local 3 has none.
    AddLocal(2, "21:30", 0);
    AddLocal(3, "31:40", 0);
    AddParam(1, "TXSERV", "40");
    AddParam(2, "TXSERV", "41");
    CountryFlags = 0;  // bases are net values
    CreateTables();

    OrderLineList lines;
    // Table 1 appears twice, with other tables between, to show that lines are gathered by service
    // article and not by neighbouring position.
    for (const int table : {1, 21, 31, 1}) {
        LineItem item = Item(kSteak, 1);
        item.source_table = table;
        lines.Append(item);
    }
    ASSERT_TRUE(lines.AddServiceCharge(true));
    ASSERT_EQ(lines.Count(), 6);
    EXPECT_EQ(lines.At(4).main.product_code, 40);
    // 2.38 rounded to the step of 0.05; the terrace line below has no step and keeps its 2.38.
    ExpectMoney(2.40, lines.At(4).NetValue());  // 10 % of 23.80
    ExpectMoney(10, lines.At(4).main.tax);
    EXPECT_EQ(lines.At(4).state, LineState::ServiceCharge);
    EXPECT_EQ(lines.At(5).main.product_code, 41);
    ExpectMoney(2.38, lines.At(5).NetValue());  // 20 % of 11.90; local 3 has none
    EXPECT_FALSE(lines.AddServiceCharge(true)) << "never twice";
    lines.RemoveServiceCharge();
    EXPECT_EQ(lines.Count(), 4);
    // Once the charge was removed on purpose, this flag keeps a later call from adding it again.
    lines.flags = kServiceChargeRemoved;
    EXPECT_FALSE(lines.AddServiceCharge(true));
    FreeTables();
}

TEST_F(RecalculationTest, CommonExemptTaxOnlyWhenEveryItemIsExemptUnderOneCode) {
    OrderLineList lines;
    LineItem soup = Item(kSoup, 1), steak = Item(kSteak, 1);
    soup.tax = steak.tax = 0;
    lines.Append(soup);
    lines.Append(steak);
    EXPECT_EQ(lines.CommonExemptTax(false), std::optional<int>(1));
    // The beer's rate is set to zero as well, so it is its different tax code that leaves the
    // order without a common one.
    LineItem beer = Item(kBeer, 1);
    beer.tax = 0;
    lines.Append(beer);
    EXPECT_EQ(lines.CommonExemptTax(false), std::nullopt);
}

TEST_F(RecalculationTest, TaxFreeLineGivesBackTheTaxAndRaisesTheFirstPayment) {
    AddArticle(50, "Tax free", 0, 1, kProductTaxFree);
    AddParam(1, "TXFREE", "50");
    site_.Of<DocCounterRecord>();
    ResetCounters();
    RegisterCounterHandlers();
    ProgramSettings.SetText("1", "UnsafeCounter");
    OrderLineList lines = BurgerOrder();  // 25.75 at 10 %, 4.90 at 21 %, 1.25 at 4 %
    PaymentSet payments;
    PaymentLine cash;
    cash.value = 31.90;
    payments.SetLines({cash});
    payments.employee = 7;
    // Draws the number before the line is added, so the test can tell sharing the current
    // operation from drawing a new one.
    const int32_t operation = GetCounterNumber(kSessionCounter, 1);  // the operation under way

    lines.AddTaxFreeLine(payments, 1);

    ASSERT_EQ(lines.Count(), 4);
    // The refund is rounded item by item and then added: 22.05 at 10 % gives 2.21, cheese 0.26,
    // bacon 0.12, beer 1.03 and bread 0.05.
    const OrderLine& line = lines.At(3);
    // 2.21 + 0.26 + 0.12 + 1.03 + 0.05
    ExpectMoney(3.67, line.NetValue());
    EXPECT_EQ(line.state, LineState::Held);
    EXPECT_EQ(line.main.employee_code, 7);
    EXPECT_STREQ(line.main.relation_time, "00:00");
    EXPECT_EQ(line.main.abs_number, operation);  // it shares the number, drawing none
    // The first payment rises by the same 3.67, to 35.57, so the payments still cover the order
    // with its new line.
    ExpectMoney(31.90 + 3.67, payments.Lines()[0].value);

    // A terminal without the setting adds nothing.
    lines.AddTaxFreeLine(payments, 2);
    EXPECT_EQ(lines.Count(), 4);
    // Counters and setting are shared state; both are cleared so that the next test starts without
    // them.
    ResetCounters();
    ProgramSettings.Remove("UnsafeCounter");
}

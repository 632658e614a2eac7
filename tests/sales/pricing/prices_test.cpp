/*
 * Checks how a table finds prices, tax rates, printers and payment methods, and how order lines
 * are summarised, stamped and reshaped for a document. The tests store records through the shared
 * fixture, question a Mesa or a free function, and compare the amounts with ExpectMoney. Several
 * store a changed record between two questions, because the answer must follow the record as it
 * stands when asked. In such tests the statements build on each other and cannot be reordered.
 */
#include <gtest/gtest.h>

#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "sales/documents/document_lookups.h"
#include "sales/documents/document_types.h"
#include "sales/pricing/prices.h"
#include "sales/pricing/recalculation.h"
#include "support/pricing_site.h"

using namespace pricing_site;

namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class PricesTest : public PricingSiteTest {};

}  // namespace

TEST_F(PricesTest, ArticlePriceFollowsTheLocalsLevelAndTaxOption) {
    ProductRecord& beer = AddArticle(kBeer, "Beer", 2.45, 2);
    beer.price3 = 2.80;
    beer.direct_tax = 3;
    PutArticle(beer);
    ExpectMoney(2.45, table_.ArticlePrice(0, kBeer));
    EXPECT_EQ(table_.ArticleTaxCode(kBeer), 2);
    ExpectMoney(21, table_.ArticleTaxRate(kBeer));
    // A rate changed in the parameters is the one read next, here and on the next sale.
    AddTax(2, 23);
    ExpectMoney(23, table_.ArticleTaxRate(kBeer));
    AddTax(2, 21);
    ExpectMoney(21, table_.ArticleTaxRate(kBeer));
    // An article that was never stored is no error: it answers tax code 2 and a price of zero.
    EXPECT_EQ(table_.ArticleTaxCode(999), 2);
    ExpectMoney(0, table_.ArticlePrice(0, 999));

    LocalRecord bar;
    bar.code = 2;
    // Price types count from 1 and levels from 0, so type 3 reads level 2, which is price3 (2.80).
    // With direct_tax set on the local, the article's own direct_tax 3 replaces its normal code 2.
    bar.price_type = 3;
    bar.direct_tax = 1;
    bar.mloc_autf = kLocalPricesWithoutTax;
    site_.Put(bar);
    const Mesa counter(21, 2, true);
    EXPECT_EQ(counter.PriceLevel(), 2);
    EXPECT_EQ(counter.ArticleTaxCode(kBeer), 3);
    ExpectMoney(2.91, counter.ArticlePrice(0, kBeer));  // 2.80 plus 4 %

    // The Mesa was built before this change, yet must see it. A type beyond the last level is held
    // at level 4, and type 0 gives level 0 rather than -1.
    bar.price_type = 9;
    site_.Put(bar);
    EXPECT_EQ(counter.PriceLevel(), 4);
    bar.price_type = 0;
    site_.Put(bar);
    EXPECT_EQ(counter.PriceLevel(), 0);
    // This test stores no local 9, so the Mesa has to fall back: level 0, tax code 0 and payment
    // method 1.
    const Mesa nowhere(50, 9, true);
    EXPECT_EQ(nowhere.PriceLevel(), 0);
    EXPECT_EQ(nowhere.ArticleTaxCode(kBeer), 0);
    EXPECT_EQ(nowhere.DefaultPaymentMethod(), 1);
}

TEST_F(PricesTest, ItemTaxIsLeftAsItIsOnCreditDocuments) {
    LineItem item;
    item.product_code = kBeer;
    // 2.42 includes the 21 % tax, so the price before tax is 2.42 / 1.21 = 2.00.
    item.base_price = 2.42;
    table_.ApplyItemTax(item, kDocCashSale);
    ExpectMoney(21, item.tax);
    ExpectMoney(2.00, item.price_before_tax);
    LineItem credit;
    credit.product_code = kBeer;
    // The credited item arrives with 23 while the article now stands at 21. The rate it was sold
    // at must survive, but the warehouse code is still filled in.
    credit.tax = 23;
    table_.ApplyItemTax(credit, kDocCreditNote);
    ExpectMoney(23, credit.tax);
    EXPECT_EQ(credit.warehouse_code, 1);
}

TEST_F(PricesTest, TaxSummaryKeepsFirstSeenOrderAndZeroNormalLines) {
    OrderLineList lines;
    // The rate 23 comes back after 13 to show that the third soup joins the first entry instead of
    // opening a new one: 2 x 3.80 = 7.60.
    for (const double rate : {23.0, 13.0, 23.0}) {
        LineItem item = Item(kSoup, 1);
        item.tax = rate;
        lines.Append(item);
    }
    LineItem free_coffee = Item(kCoffee, 1);
    free_coffee.base_price = 0;
    free_coffee.tax = 6;
    lines.Append(free_coffee);
    LineItem free_cheese = Item(kCheese, 1);  // an add-on worth nothing adds no rate
    free_cheese.base_price = 0;
    free_cheese.tax = 5;
    lines.Append(free_cheese);

    const auto entries = TaxSummary(lines, false);
    ASSERT_EQ(entries.size(), 3u);
    ExpectMoney(23, entries[0].rate);
    ExpectMoney(7.60, entries[0].value);
    ExpectMoney(1.42, entries[0].tax);  // 0.71 twice
    ExpectMoney(13, entries[1].rate);
    // The free coffee keeps an entry with value 0, while the free cheese at 5 % opens none, which
    // is why three entries are expected and not four.
    ExpectMoney(6, entries[2].rate);
    ExpectMoney(0, entries[2].value);
    // The second argument turns the sign of the values; the lines themselves stay the same.
    ExpectMoney(-7.60, TaxSummary(lines, true)[0].value);
}

TEST_F(PricesTest, DocumentKindsAndSeriesPrefixes) {
    EXPECT_EQ(DocumentKind(1), 1);
    EXPECT_EQ(DocumentKind(2), 4);
    EXPECT_EQ(DocumentKind(22), 20);
    // Types 1 to 22 are the ends of the range tried here; 0 and 23 lie just outside it and give
    // kind 0 instead of reading past a table.
    EXPECT_EQ(DocumentKind(23), 0);
    EXPECT_EQ(DocumentKind(0), 0);

    // The flags are part of each case, since the same type can differ by country: type 2 has a
    // prefix under kPortugal and none under kSpain or 0, while 17, 20 and 22 have one with no flag
    // set.
    struct Case {
        uint32_t country;
        int type;
        const char* prefix;  // null: no prefix rule
    } cases[] = {
        {kPortugal, 2, "FTC"}, {kPortugal, 11, "FT"}, {kPortugal, 10, "FTM"}, {kPortugal, 15, "FSC"},
        {kPortugal, 6, ""},    {0, 17, "NC"},         {0, 22, "NCM"},         {0, 20, "NCD"},
        {0, 2, nullptr},       {kSpain, 2, nullptr},
    };
    for (const Case& c : cases) {
        CountryFlags = c.country;
        const auto prefix = DocumentSeriesPrefix(c.type);
        // No rule and a rule are told apart by whether the optional holds a value, so that is
        // checked before the prefix is read.
        if (!c.prefix) {
            EXPECT_FALSE(prefix) << c.type;
        } else {
            ASSERT_TRUE(prefix) << c.type;
            EXPECT_EQ(prefix->View(), c.prefix) << c.type;
        }
    }
}

TEST_F(PricesTest, RadioOrderCodesBecomeArticlesAndHalfDoses) {
    ProductRecord& half = AddArticle(20, "Half beer", 1.40, 2);
    (void)half;
    ProductRecord& beer = AddArticle(kBeer, "Beer", 2.45, 2);
    beer.halfdose_code = 20;
    PutArticle(beer);
    // A quantity above 90 asks for half doses: 92 becomes 2 of the article in halfdose_code, here
    // 20. The plain 3 keeps the beer itself. The entries are rewritten in place, and -1 marks a
    // code that cannot be ordered.
    RadioEntry entries[] = {{100 + kBeer, 92}, {100 + kBeer, 3}, {100 + kSoup, 91}, {555, 1}};
    MapRadioOrderCodes(entries);
    EXPECT_EQ(entries[0].code, 20);
    EXPECT_EQ(entries[0].quantity, 2);
    EXPECT_EQ(entries[1].code, kBeer);
    EXPECT_EQ(entries[2].code, -1);  // the soup has no half dose
    EXPECT_EQ(entries[3].code, -1);
}

TEST_F(PricesTest, HeaderExtrasTakeTheNextFreeIndex) {
    EXPECT_EQ(table_.AddNextHeaderExtra(101, "Thank you"), 1);
    EXPECT_EQ(table_.AddNextHeaderExtra(101, "See you"), 2);
    // The index runs separately for each extra type, so 305 starts at 1 although 101 has already
    // reached 2.
    EXPECT_EQ(table_.AddNextHeaderExtra(305, "card"), 1);
    table_.AddHeaderExtra(302, 1, "FT A/12");
    EraseRegistrationExtras(table_.header_extra);
    // Four extras were stored and one is erased. The check is on the number left, not on which one
    // went.
    EXPECT_EQ(table_.header_extra.Count(), 3);
}

TEST_F(PricesTest, StampsAreSixteenDigitsAndUniquePerLine) {
    EXPECT_EQ(FormatStamp(42).View(), "0000000000000042");
    OrderLineList lines;
    lines.Append(Item(kSoup, 1));
    lines.Append(Item(kSteak, 1));
    lines.StampAll(304);
    const auto first = lines.At(0).FindExtra(304, 0);
    const auto second = lines.At(1).FindExtra(304, 0);
    ASSERT_TRUE(first && second);
    // strnlen is bounded by the field, so a value without a terminator would be counted without
    // reading beyond it.
    EXPECT_EQ(strnlen(first->value, sizeof first->value), 16u);
    EXPECT_EQ(std::atoll(second->value) - std::atoll(first->value), 1);
}

TEST_F(PricesTest, DocumentLinesFoldHiddenComponentsAndDropLinesNotPrinted) {
    AddArticle(32, "No onion", 0, 1, kProductInformation);
    ProductRecord& service = AddArticle(40, "Service", 0, 1, kProductServiceTax);
    service.price3 = 10;
    PutArticle(service);
    // Builds a new list for each variant, because PrepareDocumentLines rewrites the list it is
    // given. gtest's fatal ASSERT macros cannot be used in a lambda that returns a value, hence
    // EXPECT_TRUE.
    const auto order = [&] {
        OrderLineList lines;
        OrderLine* burger = lines.Append(Item(kBurger, 3));
        EXPECT_TRUE(burger->AddComponent(Item(kCheese, 3)));
        EXPECT_TRUE(burger->AddComponent(Item(kBacon, 1)));
        EXPECT_TRUE(burger->AddComponent(Item(32, 1)));
        lines.Append(Item(kSoup, 1));
        lines.Append(Item(kSoup, 1));
        lines.Append(Item(40, 1));
        return lines;
    };

    OrderLineList hidden = order();
    PrepareDocumentLines(hidden, {.merge = true});
    ASSERT_EQ(hidden.Count(), 2);  // the service line goes, the soups merge
    EXPECT_TRUE(hidden.At(0).components.empty());
    // 22.05 for the burgers, 2.55 for cheese and 1.15 for bacon. Three burgers cannot share 25.75
    // in whole cents (3 x 8.58 = 25.74), so folding has to keep the total exact.
    ExpectMoney(25.75, hidden.At(0).NetValue());
    EXPECT_EQ(hidden.At(1).main.qnt, 2);
    ExpectMoney(25.75 + 7.60, hidden.NetTotal());

    OrderLineList shown = order();
    PrepareDocumentLines(shown, {.component_prices_shown = true, .keep_percentage_lines = true});
    // Without merge the two soups stay apart, and the percentage line is kept: burger, soup, soup,
    // service.
    ASSERT_EQ(shown.Count(), 4);
    ASSERT_EQ(shown.At(0).components.size(), 2u);  // the information add-on is not printed
    ExpectMoney(22.05, shown.At(0).main.NetValue());
    ExpectMoney(3.03, shown.At(3).NetValue());  // 10 % of the other lines before tax, 30.32

    OrderLineList zeroed = order();
    PrepareDocumentLines(zeroed, {.keep_unpriced_components = true, .zero_components = true});
    ASSERT_EQ(zeroed.At(0).components.size(), 2u);
    // The components stay visible at price 0 and their worth moves to the main item, so the line
    // still totals 25.75.
    ExpectMoney(0, zeroed.At(0).components[0].base_price);
    ExpectMoney(25.75, zeroed.At(0).NetValue());
}

TEST_F(PricesTest, DocumentsGoToTheRoutesOfTheirZoneElseTheSystemPrinter) {
    // Columns are zone, key and printer. Documents look in zone 1 and bills in zone 2; argument 3
    // finds key 3001 and argument 0 finds key 1. Two routes with the same zone and key both print.
    const int routes[][3] = {{1, 3001, 7}, {1, 3001, 8}, {2, 3001, 9}, {1, 1, 5}};
    for (const auto& [zone, key, printer] : routes) {
        PrintZoneRecord route;
        route.zimp_czon = zone;
        route.zimp_cloc = key;
        route.zimp_cimp = printer;
        site_.Put(route);
    }
    EXPECT_EQ(table_.DocumentPrinters(kPrintDocument, 3), (std::vector<int>{7, 8}));
    EXPECT_EQ(table_.DocumentPrinters(kPrintBill, 3), (std::vector<int>{9}));
    EXPECT_EQ(table_.DocumentPrinters(kPrintDocument, 0), (std::vector<int>{5}));
    // No bill route has key 1, so the system printer is asked. The query is shared beyond this
    // table and is cleared afterwards, or later tests would get printer 4.
    SetSystemPrinterQuery([] { return 4; });
    EXPECT_EQ(table_.DocumentPrinters(kPrintBill, 0), (std::vector<int>{4}));
    SetSystemPrinterQuery(nullptr);
}

TEST_F(PricesTest, DefaultPaymentMethodOfTheTable) {
    LocalRecord local = *table_.Local();
    // 150 is above the highest method and is cut to 99.
    local.payment_type = 150;
    site_.Put(local);
    EXPECT_EQ(table_.DefaultPaymentMethod(), 99);
    table_.header.client_code = 12;
    EXPECT_EQ(table_.DefaultPaymentMethod(), 99);
    // A client code alone changes nothing; together with this parameter the answer becomes 0.
    AddParam(0, "MPDFCC", "", 1);
    EXPECT_EQ(table_.DefaultPaymentMethod(), 0);
    LocalSettingRecord none;
    none.local_code = 1;
    // Setting 53 of the local outranks the client rule above, which is still in force, and gives
    // -1.
    none.conf_id = 53;
    none.value = 1;
    site_.Put(none);
    EXPECT_EQ(table_.DefaultPaymentMethod(), -1);
}

TEST_F(PricesTest, RadioBillNeedsTheRightAndAnOpenTable) {
    std::vector<std::pair<std::string, bool>> told;
    const auto tell = [&](const char* text, bool beep) { told.emplace_back(text, beep); };
    EXPECT_FALSE(RadioMayBill(table_, 77, tell));  // nobody of that code
    EmployeeRecord waiter;
    waiter.code = 5;
    site_.Put(waiter);
    EXPECT_FALSE(RadioMayBill(table_, 5, tell));
    table_.Open(5, 2, 4711);
    EXPECT_TRUE(RadioMayBill(table_, 5, tell));
    // The unknown employee and the closed table were each told why, in that order; the granted
    // request says nothing.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].first, " Not authorized  to req. bills");
    EXPECT_TRUE(told[0].second);
    EXPECT_EQ(told[1].first, "   Closed tbl");
}

TEST_F(PricesTest, HeaderExtrasAreSavedUnderTheDocumentsProcess) {
    // The extra is given no process of its own; the saved record has to take 812 from the header.
    table_.header.process = 812;
    table_.AddHeaderExtra(101, 1, "Thank you");
    Table& day = site_.Of<DocHeaderExtraRecord>();
    table_.SaveHeaderExtra();
    ASSERT_EQ(day.Count(), 1);
    const auto saved = day.GetAt<DocHeaderExtraRecord>(0);
    EXPECT_EQ(saved->process, 812);
    EXPECT_STREQ(saved->value, "Thank you");
}

// The family totals and the tax table of a small stored day, against sums made here from the
// fixture's own figures.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "closing/reports/family_totals.h"
#include "closing/reports/report_money.h"
#include "closing/reports/tax_table.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/product_records.h"
#include "documents/day/day_documents.h"
#include "documents/jobs/print_job.h"
#include "foundation/format/money.h"
#include "foundation/settings/program_settings.h"
#include "support/site_tables.h"

namespace {

// A document header reduced to what the totals look at. Lines find it by process; type 8 marks a
// document handled by external software.
struct Doc {
    int process;
    int local;
    int type;
};
// A document line. Price, discount and offer are amounts per unit, so each is multiplied by the
// quantity before it is rounded.
struct Line {
    int process;
    int seq;
    int operation;
    int abs;
    int product;
    double qnt;
    double price;
    double discount;
    double offer;
    double tax;
    int employee;
    int source;
};

// The code shared by the "Invalid" group family, family and article in the tree. Being negative,
// it sorts ahead of the real codes.
constexpr int kInvalid = -1;

// Beers and Wines under Drinks, Mains under Food; Cakes have no group family, Soup no family; the
// discount article 5 applies a percentage.
const Doc kDocs[] = {{1, 1, 1}, {2, 2, 3}, {3, 1, 8}, {4, 2, 2}};
// The lines cover the cases the totals have to tell apart: part discounts, whole lines given away
// as an offer or as a discount, a cancelled line, a negative price, a fractional quantity and a
// line without a document.
const Line kLines[] = {
    {1, 1, 1, 10, 1, 2, 2.45, 0, 0, 21, 3, 1},
    {1, 2, 1, 10, 3, 1, 11.90, 1.19, 0, 10, 3, 1},
    {1, 3, 1, 11, 2, 1, 3.80, 0, 3.80, 21, 4, 2},  // given away as an offer
    {1, 4, 2, 12, 1, 1, 2.45, 0, 0, 21, 4, 1},     // cancelled
    {1, 5, 1, 12, 4, 1, 4.50, 0, 0, 10, 4, 1},
    {2, 1, 1, 20, 1, 3, 2.45, 0.245, 0, 21, 3, 2},
    {2, 2, 1, 20, 6, 0.5, 7.00, 0, 0, 4, 3, 2},
    {2, 3, 1, 21, 5, 1, -2.00, 0, 0, 10, 3, 2},
    {2, 4, 1, 21, 3, 2, 11.90, 11.90, 0, 10, 4, 2},  // given away as a discount
    {3, 1, 1, 30, 1, 1, 2.45, 0, 0, 21, 3, 1},       // handled by external software
    {4, 1, 1, 40, 2, 4, 3.80, 0.10, 0.05, 13, 5, 1},
    {9, 1, 1, 50, 1, 5, 2.45, 0, 0, 21, 3, 1},  // its document is missing
};
// Article -> group family and family; the unknown ones sit under the "Invalid" chain.
const std::map<int, std::pair<int, int>> kArticleFamilies = {
    {1, {100, 101}},           {2, {100, 102}}, {3, {200, 201}},
    {4, {kInvalid, kInvalid}}, {5, {200, 201}}, {6, {kInvalid, kInvalid}},
};

// Rounds to two decimals, with halves going away from zero.
double Cents(double x) { return std::round(x * 100) / 100; }
double Gross(const Line& l) { return Cents(l.qnt * l.price); }
// Each amount is rounded on its own before the subtraction. For three beers at 2.45 with 0.245 off
// each, that is 7.35 - 0.74 = 6.61.
double Net(const Line& l) { return Gross(l) - Cents(l.qnt * l.discount) - Cents(l.qnt * l.offer); }
double Discount(const Line& l) { return Cents(l.qnt * l.discount) + Cents(l.qnt * l.offer); }
// What a line with nothing left to pay gave away: its offer if it has one, otherwise its discount.
// The two steaks with 11.90 off each thus count 23.80, although their offer field is 0.
double GivenAway(const Line& l) { return l.offer != 0 ? Cents(l.qnt * l.offer) : Discount(l); }
// Finds the header of a line. Null means the document is missing, as for process 9, and callers
// leave such a line out.
const Doc* DocOf(const Line& l) {
    for (const Doc& doc : kDocs) {
        if (doc.process == l.process) return &doc;
    }
    return nullptr;
}
// Treats amounts as equal within far less than a cent, since sums of decimal fractions are not
// exact in a double.
bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }

struct Figures {
    double quantity = 0;
    double value = 0;
};
using LeafKey = std::tuple<int, int, int>;  // group family, family, article

// What the family totals should hold, summed from kLines.
std::map<LeafKey, Figures> ExpectedLeaves(const FamilySelection& s) {
    // Sums the lines independently of the code under test, so a change of the totals' rules has to
    // be made here as well.
    std::map<LeafKey, Figures> out;
    for (const Line& l : kLines) {
        const Doc* doc = DocOf(l);
        // Only operation type 1 counts, which drops the cancelled line. The operation range
        // includes its start and excludes its end.
        if (!doc || l.operation != 1 || l.abs < s.from_abs || l.abs >= s.to_abs) continue;
        // The neutral values differ: employee 0 takes all employees, while for the origin it is
        // -1.
        if ((s.employee != 0 && l.employee != s.employee) || (s.origin != -1 && l.source != s.origin))
            continue;
        // Area 0 takes all areas. The externals flag chooses between the two groups of documents
        // and never mixes them.
        if ((s.area != 0 && doc->local != s.area) || (doc->type == 8) != s.externals) continue;
        double value = 0;
        if (s.kind == FamilyTotalKind::Net) value = Net(l);
        // A discount counts only if the line keeps some value: the steak of 11.90 with 1.19 off
        // adds 1.19. A line reduced to nothing belongs to the offers below, whichever field
        // reduced it.
        if (s.kind == FamilyTotalKind::Discount && !Near(Net(l), 0) && !Near(Discount(l), 0))
            value = Discount(l);
        if (s.kind == FamilyTotalKind::Offer && Near(Net(l), 0) && !Near(Discount(l), 0))
            value = GivenAway(l);
        // An article without an entry in the map throws here, so a new article in kLines needs one
        // too.
        const auto [group, family] = kArticleFamilies.at(l.product);
        // Without a known group the article loses its own code as well, so Cake and Soup fall into
        // one common leaf.
        const int article = group == kInvalid ? kInvalid : l.product;
        // The leaf is created even if the line adds nothing, so articles with a value of 0 are
        // expected in the tree as well.
        Figures& leaf = out[{group, family, article}];
        leaf.value += value;
        // Net totals count the quantity of lines given away too, unless these are kept apart.
        // Discount and offer totals count only lines that add a value.
        if (!Near(value, 0) || (!s.separate_zero && s.kind == FamilyTotalKind::Net)) leaf.quantity += l.qnt;
    }
    return out;
}

// Flattens the three levels of the tree into a map by codes, so that it can be compared without
// regard to the order of the nodes.
std::map<LeafKey, Figures> TreeLeaves(const ReportGroupNode& root) {
    std::map<LeafKey, Figures> out;
    for (const auto& group : root.children) {
        for (const auto& family : group->children) {
            for (const auto& article : family->children) {
                out[{group->code, family->code, article->code}] = {article->quantity, article->value};
            }
        }
    }
    return out;
}

// The printed lines of a job; a double-width text shows with a blank before each character.
std::string Printed(const PrintJob& job) {
    XmlNode node(String("text"));
    job.ToTextLines(node);
    std::string out;
    for (const auto& child : node.Children()) out += std::string(child->Text().View()) + "\n";
    return out;
}

// Stores the day described by kDocs and kLines and points docs_ straight at the tables instead of
// opening a day. Tests may replace the lines afterwards, and docs_ sees the change because it
// refers to the same tables.
class DayTotalsTest : public testing::Test {
  protected:
    void SetUp() override {
        saved_money_ = CurrentMoneySettings();
        saved_country_ = CountryFlags;
        CurrentMoneySettings().formats[0] = {"", false, false, '.', 2, 0, 3};
        CurrentMoneySettings().current_currency = 0;
        SetReportMoneyMode(ReportMoneyMode::Current);
        CountryFlags = 0;
        // With this setting absent the VAT is rounded per line, as ExpectedVatMap does.
        ProgramSettings.Set("VATRoundPeriod", nullptr);

        PutFamily(100, "Drinks");
        PutFamily(101, "Beers");
        PutFamily(102, "Wines");
        PutFamily(200, "Food");
        PutFamily(201, "Mains");
        // There is no family 300 to group this one, as 100 groups 101. Article 6 below names
        // family 205, which is not stored at all. Both end up under "Invalid".
        PutFamily(301, "Cakes");
        PutArticle(1, "Beer", 101, 0);
        PutArticle(2, "Wine", 102, 0);
        PutArticle(3, "Steak", 201, 0);
        PutArticle(4, "Cake", 301, 0);
        // The only article with a type other than 0. Its line counts in the family totals but is
        // left out of the VAT map.
        PutArticle(5, "Disc 10%", 201, 7);
        PutArticle(6, "Soup", 205, 0);
        PutArea(1, "Hall");
        PutArea(2, "Terrace");
        // No document uses this area, so the results by area must not show it.
        PutArea(3, "Garden");
        for (const Doc& doc : kDocs) PutDoc(doc);
        for (const Line& line : kLines) PutLine(line);
        // These pointers own nothing; the tables belong to site_, which is declared before docs_
        // and so outlives it.
        docs_.fdocheader = &site_.Of<DocHeaderRecord>();
        docs_.fdocdetail = &site_.Of<DocDetailRecord>();
    }
    void TearDown() override {
        CurrentMoneySettings() = saved_money_;
        CountryFlags = saved_country_;
        // Cleared again because the rounding test changes it, and other tests expect it to be
        // absent.
        ProgramSettings.Set("VATRoundPeriod", nullptr);
    }

    void PutFamily(int code, const char* name) {
        FamilyRecord family;
        family.code = code;
        CopyText(family.short_name, name);
        site_.Put(family);
    }
    void PutArticle(int code, const char* name, int family, int type) {
        ProductRecord article;
        article.code = code;
        CopyText(article.short_name, name);
        article.family_code = family;
        article.product_type = type;
        site_.Put(article);
    }
    void PutArea(int code, const char* name) {
        LocalRecord area;
        area.code = code;
        CopyText(area.description, name);
        site_.Put(area);
    }
    void PutDoc(const Doc& doc) {
        DocHeaderRecord header;
        header.process = doc.process;
        header.local = doc.local;
        header.doc_type = doc.type;
        site_.Put(header);
    }
    void PutLine(const Line& l) {
        DocDetailRecord line;
        line.process = l.process;
        line.seq_number = l.seq;
        line.operation_type = l.operation;
        line.abs_number = l.abs;
        line.product_code = l.product;
        line.qnt = l.qnt;
        line.base_price = l.price;
        line.discount = l.discount;
        line.offer = l.offer;
        line.tax = l.tax;
        line.employee_code = l.employee;
        line.source = l.source;
        site_.Put(line);
    }
    // Replaces the day's lines by these.
    void UseLines(std::initializer_list<Line> lines) {
        // Only the lines are replaced. The headers stay, so new lines have to use a process from
        // kDocs to be counted.
        site_.Of<DocDetailRecord>().Clear();
        for (const Line& line : lines) PutLine(line);
    }

    SiteTables site_;
    DayDocuments docs_;
    MoneySettings saved_money_;
    uint32_t saved_country_ = 0;
};

TEST_F(DayTotalsTest, FamilyTotalsEqualTheSumsOfTheSelectedLines) {
    struct Case {
        const char* name;
        FamilySelection selection;
    };
    // Starts from the default selection and changes only what the case names, so the other filters
    // stay neutral.
    auto with = [](auto change) {
        FamilySelection s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"every line, net", FamilySelection{}},
        {"one employee", with([](FamilySelection& s) { s.employee = 3; })},
        {"an operation range", with([](FamilySelection& s) {
             // Start included and end excluded, this takes the operations 11, 12 and 20 but not
             // 21.
             s.from_abs = 11;
             s.to_abs = 21;
         })},
        {"one origin", with([](FamilySelection& s) { s.origin = 2; })},
        {"one area", with([](FamilySelection& s) { s.area = 2; })},
        {"external documents only", with([](FamilySelection& s) { s.externals = true; })},
        {"net, lines of value 0 kept apart", with([](FamilySelection& s) { s.separate_zero = true; })},
        {"discounts", with([](FamilySelection& s) { s.kind = FamilyTotalKind::Discount; })},
        {"offers", with([](FamilySelection& s) { s.kind = FamilyTotalKind::Offer; })},
        {"offers of one employee", with([](FamilySelection& s) {
             s.kind = FamilyTotalKind::Offer;
             s.employee = 4;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ReportGroupNode> root = BuildFamilyTree(docs_, c.selection);
        const std::map<LeafKey, Figures> expected = ExpectedLeaves(c.selection);
        std::map<LeafKey, Figures> built = TreeLeaves(*root);
        // The "Invalid" chain is always there, even with nothing under it.
        if (!expected.count({kInvalid, kInvalid, kInvalid})) built.erase({kInvalid, kInvalid, kInvalid});
        double total = 0;
        // Equal sizes here, together with finding each expected key below, prove that the tree has
        // no leaf too many.
        ASSERT_EQ(built.size(), expected.size());
        for (const auto& [key, figures] : expected) {
            // Checked before the lookups, because built[key] would silently add an empty leaf for
            // a missing key.
            ASSERT_TRUE(built.count(key)) << std::get<2>(key);
            EXPECT_NEAR(built[key].value, figures.value, 1e-9) << std::get<2>(key);
            EXPECT_NEAR(built[key].quantity, figures.quantity, 1e-9) << std::get<2>(key);
            total += figures.value;
        }
        // The root has to carry the sum of the leaves, so nothing is lost or counted twice on the
        // way up.
        EXPECT_NEAR(root->value, total, 1e-9);
        PrintJob job;
        // The printing returns the total it printed, which has to match whatever the selection.
        EXPECT_NEAR(PrintFamilyTotals(job, docs_, 3, c.selection), total, 1e-9);
    }
}

TEST_F(DayTotalsTest, FamilyTotalsSectionLayout) {
    FamilySelection every;
    // Offers hold the lines given away whole: the wine at 3.80 and the two steaks at 23.80. The
    // steaks appear although they were given away through the discount field.
    every.kind = FamilyTotalKind::Offer;
    PrintJob job;
    PrintFamilyTotals(job, docs_, 2, every);
    EXPECT_EQ(Printed(job),
              "              OFFER TOTALS\n"
              "               PER FAMILY\n"
              "1 Drinks                            3.80\n"
              " 1 Wines                           3.80\n"
              "2 Food                             23.80\n"
              " 2 Mains                          23.80\n"
              "\n");

    // One employee's movements of one origin end with their total in double width.
    FamilySelection waiter;
    // Employee 4 has only the cake of 4.50 left at origin 1: the wine and the steaks have origin
    // 2, and the beer was cancelled.
    waiter.employee = 4;
    waiter.origin = 1;
    PrintJob own;
    EXPECT_NEAR(PrintFamilyTotals(own, docs_, 1, waiter), 4.50, 1e-9);
    EXPECT_EQ(Printed(own),
              "               NET TOTALS\n"
              "                MOVMENTS\n"
              "               PER FAMILY\n"
              "1 Invalid                           4.50\n"
              "\n"
              " T O T A L                       4 . 5 0\n"
              "\n");

    // A selection without lines prints only its title.
    FamilySelection nobody;
    nobody.employee = 99;
    PrintJob empty;
    // Nothing is added up for an unknown employee, so the returned total can be compared exactly.
    EXPECT_EQ(PrintFamilyTotals(empty, docs_, 3, nobody), 0);
    EXPECT_EQ(Printed(empty), "               NET TOTALS\n\n");
}

TEST_F(DayTotalsTest, AreaResultsPrintOneBlockPerAreaWithSales) {
    PrintJob job;
    // Garden has no sales and gets no block, and the beer of the external document is missing from
    // Hall. Hall shows 3 drinks for 4.90 because the wine given away still counts as a quantity.
    // Each area's figure is the sum of its groups: 4.50 + 4.90 + 10.71 = 20.11.
    PrintAreaResults(job, docs_, 2, FamilyTotalKind::Net, false);
    EXPECT_EQ(Printed(job),
              "            RESULTS BY AREA\n"
              "Hall                               20.11\n"
              " 1 Invalid                         4.50\n"
              " 3 Drinks                          4.90\n"
              " 1 Food                           10.71\n"
              "Terrace                            22.71\n"
              " 0.5 Invalid                       3.50\n"
              " 7 Drinks                         21.21\n"
              " 3 Food                           -2.00\n"
              "\n");
}

// The VAT map summed here from kLines, VAT rounded per line.
VatMap ExpectedVatMap(bool from_discounts) {
    VatMap map;
    // Keyed by rate, so the entries come out in ascending order, the same order SortByRate gives
    // the map under test.
    std::map<double, VatEntry> rates;
    for (const Line& l : kLines) {
        const Doc* doc = DocOf(l);
        // Besides lines without a document, external ones and cancelled ones, the discount article
        // 5 is skipped, which is why its -2.00 appears in no VAT figure.
        if (!doc || doc->type == 8 || l.operation != 1 || l.product == 5) continue;
        double value = Net(l);
        if (from_discounts) {
            // The map from discounts holds only what was given away on lines with nothing left to
            // pay. Partly discounted lines add nothing to it.
            value = Near(Net(l), 0) ? GivenAway(l) : 0;
        } else {
            // These three sums explain the difference between gross and net: 74.95 - 2.53 - 27.60
            // = 44.82.
            map.without_discounts += Gross(l);
            if (!Near(Net(l), Gross(l)))
                (Near(Net(l), 0) ? map.offers : map.discounts) +=
                    Near(Net(l), 0) ? GivenAway(l) : Discount(l);
        }
        // Skipped before the entry is made, so a rate with nothing but zero lines gets no row.
        if (Near(value, 0)) continue;
        VatEntry& entry = rates[l.tax];
        entry.rate = l.tax;
        // The price includes the tax, so the VAT is the value less the value divided by 1 + rate /
        // 100.
        entry.vat += Cents(value - value / (1 + l.tax / 100));
        entry.total += value;
    }
    for (auto& [rate, entry] : rates) {
        // Entries are filled from index 1 on; index 0 is not a rate of the table.
        map.entries[++map.count] = entry;
        map.entries[map.count].vat = Cents(entry.vat);
        // The base is the total less the rounded VAT, so the two always add up. At 10 % the total
        // is 10.71 + 4.50 = 15.21, the VAT 0.97 + 0.41 = 1.38 and the base 13.83.
        map.entries[map.count].base = entry.total - Cents(entry.vat);
    }
    return map;
}

TEST_F(DayTotalsTest, VatMapEqualsTheSumsPerRate) {
    for (bool from_discounts : {false, true}) {
        SCOPED_TRACE(from_discounts ? "from discounts" : "net values");
        VatMap built;
        AccumulateVatMap(built, docs_.fdocheader, docs_.fdocdetail, from_discounts, false);
        // The accumulated entries are sorted before the comparison, which goes by index.
        built.SortByRate();
        const VatMap expected = ExpectedVatMap(from_discounts);
        // The loop reads both maps by index, so their counts have to agree first.
        ASSERT_EQ(built.count, expected.count);
        for (int i = 1; i <= expected.count; ++i) {
            // Rates are copied and never calculated, so they are compared exactly.
            EXPECT_EQ(built.entries[i].rate, expected.entries[i].rate);
            EXPECT_NEAR(built.entries[i].vat, expected.entries[i].vat, 1e-9) << expected.entries[i].rate;
            EXPECT_NEAR(built.entries[i].base, expected.entries[i].base, 1e-9) << expected.entries[i].rate;
            EXPECT_NEAR(built.entries[i].total, expected.entries[i].total, 1e-9) << expected.entries[i].rate;
        }
        EXPECT_NEAR(built.without_discounts, expected.without_discounts, 1e-9);
        EXPECT_NEAR(built.discounts, expected.discounts, 1e-9);
        EXPECT_NEAR(built.offers, expected.offers, 1e-9);
    }
}

TEST_F(DayTotalsTest, TaxTableLayout) {
    PrintJob job;
    // The 21 % row adds 4.90 and 6.61 to 11.51, with VAT 0.85 + 1.15 = 2.00. The steaks and the
    // wine given away are in no rate row, only in the offers of 27.60.
    PrintTaxTable(job, docs_, false, false, false);
    EXPECT_EQ(Printed(job),
              "               TAX TABLE\n"
              "Tax          Base        VAT       Total\n"
              "----------------------------------------\n"
              " 4.00         3.37      0.13        3.50\n"
              "10.00        13.83      1.38       15.21\n"
              "13.00        12.92      1.68       14.60\n"
              "21.00         9.51      2.00       11.51\n"
              "----------------------------------------\n"
              "Total       39.63       5.19       44.82\n"
              "\n"
              "Total without discounts            74.95\n"
              "Discounts                           2.53\n"
              "Offers                             27.60\n"
              "Grand Total                        44.82\n");

    PrintJob given;
    // The same table for the lines given away: 23.80 of steaks at 10 % and 3.80 of wine at 21 %.
    // Their total of 27.60 is the offers figure of the table above.
    PrintTaxTable(given, docs_, false, true, false);
    EXPECT_EQ(Printed(given),
              "         VAT MAP FROM DISCOUNTS\n"
              "Tax          Base        VAT       Total\n"
              "----------------------------------------\n"
              "10.00        21.64      2.16       23.80\n"
              "21.00         3.14      0.66        3.80\n"
              "----------------------------------------\n"
              "Total       24.78       2.82       27.60\n");
}

TEST_F(DayTotalsTest, VatRoundingAndPricesWithoutTax) {
    // Ten lines of 0.10 at 23 %: 0.19 of VAT rounded on the sum, 0.20 rounded per line.
    std::vector<Line> tens;
    for (int i = 1; i <= 10; ++i) tens.push_back({1, i, 1, 10, 1, 1, 0.10, 0, 0, 23, 3, 1});
    // "1" rounds once on the sum: 1.00 - 1.00 / 1.23 = 0.187, which gives 0.19. "0" rounds each
    // line: 0.0187 becomes 0.02, ten times.
    for (const char* period : {"1", "0"}) {
        SCOPED_TRACE(period);
        ProgramSettings.Set("VATRoundPeriod", period);
        // The lines are stored again for each setting, so the previous ones have to go first.
        site_.Of<DocDetailRecord>().Clear();
        for (const Line& line : tens) PutLine(line);
        VatMap map;
        AccumulateVatMap(map, docs_.fdocheader, docs_.fdocdetail, false, false);
        ASSERT_EQ(map.count, 1);
        EXPECT_NEAR(map.entries[1].vat, period[0] == '1' ? 0.19 : 0.20, 1e-9);
        EXPECT_NEAR(map.entries[1].total, 1.00, 1e-9);
    }

    // Back to the default, so that the next part depends only on the country flag.
    ProgramSettings.Set("VATRoundPeriod", nullptr);
    CountryFlags = kPricesWithoutTax;
    // With prices without tax the VAT is calculated on top: 10 % of 100 is 10.00, where taking it
    // out of the price would give 9.09. The base column stays blank, and the total shows the price
    // as stored.
    UseLines({{1, 1, 1, 10, 1, 1, 100, 0, 0, 10, 3, 1}});
    PrintJob job;
    PrintTaxTable(job, docs_, true, false, false);
    EXPECT_EQ(Printed(job),
              "               TAX TABLE\n"
              "Tax          Base        VAT       Total\n"
              "----------------------------------------\n"
              "10.00                  10.00      100.00\n"
              "----------------------------------------\n");
}

TEST_F(DayTotalsTest, RatesPastTheTwentiethAreLeftOutOfTheTable) {
    site_.Of<DocDetailRecord>().Clear();
    // One line of 1.00 for each rate from 1 to 22, two rates more than the table can hold.
    for (int i = 1; i <= 22; ++i) PutLine({1, i, 1, 10, 1, 1, 1.00, 0, 0, static_cast<double>(i), 3, 1});
    VatMap map;
    AccumulateVatMap(map, docs_.fdocheader, docs_.fdocdetail, false, false);
    EXPECT_EQ(map.count, VatMap::kMaxRates);
    // Index 0 collects what found no place of its own, here two lines of 1.00. The sum without
    // discounts still covers all 22 lines.
    EXPECT_NEAR(map.entries[0].total, 2.00, 1e-9);
    EXPECT_NEAR(map.without_discounts, 22.00, 1e-9);

    PrintJob job;
    const VatMap printed = PrintTaxTable(job, docs_, true, false, false);
    // The printing drops the collected remainder, so the printed total is 20.00 and not 22.00.
    EXPECT_NEAR(printed.entries[0].total, 0, 1e-9);
    EXPECT_NE(Printed(job).find("Total       18.13       1.87       20.00\n"), std::string::npos)
        << Printed(job);
}

}  // namespace

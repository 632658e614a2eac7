// The money mode of the cash reports and the layout of the group tree.
#include <gtest/gtest.h>

#include <string>

#include "closing/reports/report_group_tree.h"
#include "closing/reports/report_money.h"
#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "documents/jobs/print_job.h"
#include "foundation/format/money.h"
#include "support/site_tables.h"

namespace {

// The job as text with its emphasis marked: <b> bold, <w> double width, <u> underline; "\n" ends a line.
std::string Marked(const PrintJob& job) {
    std::string out;
    for (const auto& line : job.Lines().Children()) {
        for (const auto& entry : line->Children()) {
            // Entries named "seq" carry a printer control code as a number; the others carry text
            // in "value".
            if (!entry->Name().Equals("seq")) {
                out += std::string(entry->GetBinary("value").View());
                continue;
            }
            switch (entry->Int()) {
                case 0:
                    out += "<b>";
                    break;
                case 1:
                    out += "</b>";
                    break;
                case 2:
                    out += "<w>";
                    break;
                case 3:
                    out += "</w>";
                    break;
                case 4:
                    out += "<u>";
                    break;
                case 5:
                    out += "</u>";
                    break;
                case 7:
                    // Line ends come from this code alone, not from the nesting of the job's
                    // lines, so a missing one shows up as two joined lines.
                    out += "\n";
                    break;
                case 18:
                    out += "----\n";
                    break;
                default:
                    // An unexpected code stays visible as its number, so it fails the comparison
                    // instead of disappearing.
                    out += "<" + std::to_string(entry->Int()) + ">";
            }
        }
    }
    return out;
}

// The money settings and the report money mode are process-wide, so each test starts from known
// values and TearDown puts the settings back.
class ReportLayoutTest : public testing::Test {
  protected:
    void SetUp() override {
        saved_ = CurrentMoneySettings();
        CurrentMoneySettings().formats[0] = {"", false, false, '.', 2, 0, 3};
        // The two formats differ in prefix and decimal sign, so the printed text alone tells which
        // currency was used: 1234.50 or E1234,50.
        CurrentMoneySettings().formats[1] = {"E", false, false, ',', 2, 0, 3};
        CurrentMoneySettings().current_currency = 0;
        CurrentMoneySettings().exchange_rate = 2;
        SetReportMoneyMode(ReportMoneyMode::Current);
        site_.Of<ParamRecord>();
    }
    void TearDown() override {
        CurrentMoneySettings() = saved_;
        SetReportMoneyMode(ReportMoneyMode::Current);
    }
    // A parameter has both a text and a number: EURDAT is given through the text, DOCOPM through
    // the value.
    void PutParam(const char* code, const char* text, int value) {
        ParamRecord param;
        CopyText(param.tipo, code);
        CopyText(param.dscr, text);
        param.valor = value;
        site_.Put(param);
    }

    SiteTables site_;
    MoneySettings saved_;
};

TEST_F(ReportLayoutTest, MoneyModeFollowsTheChangeoverAndTheConversionParameter) {
    const DayNumber changeover = *ParseDateSlashed("01/03/2020");
    struct Case {
        const char* name;
        // Here -1 stores no parameter at all, which is a different case from a stored 0, even
        // though both leave conversion off.
        int converted;         // "DOCOPM", -1 for none
        const char* euro_day;  // "EURDAT", null for none
        int currency;
        DayNumber day;
        ReportMoneyMode mode;
        const char* text;  // 1234.5 as the report writes it
    };
    // Currency 0 belongs to the days before the changeover and currency 1 to that day and later. A
    // day on the wrong side for the current currency is written in the other format, with the
    // amount unchanged: 1234.5 becomes E1234,50. Only conversion alters the figure, 1234.5 / 2 =
    // 617.25.
    const Case cases[] = {
        {"later currency, day before the changeover", -1, "01/03/2020", 1, changeover - 1,
         ReportMoneyMode::OtherSettings, "1234.50"},
        {"later currency, day of the changeover", -1, "01/03/2020", 1, changeover, ReportMoneyMode::Current,
         "E1234,50"},
        {"earlier currency, day after the changeover", -1, "01/03/2020", 0, changeover + 5,
         ReportMoneyMode::OtherSettings, "E1234,50"},
        {"earlier currency, day before", -1, "01/03/2020", 0, changeover - 5, ReportMoneyMode::Current,
         "1234.50"},
        {"no changeover date: 1 January 2002", -1, nullptr, 1, *ParseDateSlashed("31/12/2001"),
         ReportMoneyMode::OtherSettings, "1234.50"},
        {"unreadable changeover date: 1 January 2002", -1, "soon", 1, *ParseDateSlashed("01/01/2002"),
         ReportMoneyMode::Current, "E1234,50"},
        {"conversion asked, whatever the day", 1, "01/03/2020", 0, changeover - 5, ReportMoneyMode::Converted,
         "E617,25"},
        {"conversion parameter 0", 0, "01/03/2020", 0, changeover - 5, ReportMoneyMode::Current, "1234.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parameters of the previous case must go, or a case meant to have no changeover date
        // would still find one.
        ParamTable()->Clear();
        if (c.converted >= 0) PutParam("DOCOPM", "", c.converted);
        if (c.euro_day) PutParam("EURDAT", c.euro_day, 0);
        CurrentMoneySettings().current_currency = c.currency;
        // The mode is worked out from the parameters and the current currency, so both have to be
        // in place before this call.
        SetReportMoneyMode(c.day);
        EXPECT_EQ(CurrentReportMoneyMode(), c.mode);
        // Converted amounts are compared after the loop, against FormatOtherCurrency.
        if (c.mode != ReportMoneyMode::Converted) {
            EXPECT_EQ(FormatReportMoney(1234.5).View(), c.text);
        }
    }
    // Conversion goes from the current currency into the other one.
    CurrentMoneySettings().current_currency = 0;
    SetReportMoneyMode(ReportMoneyMode::Converted);
    EXPECT_EQ(FormatReportMoney(1234.5).View(), FormatOtherCurrency(1234.5).View());
    // Conversion is still switched on here, so this shows that plain amounts ignore the mode and
    // carry no currency prefix.
    EXPECT_EQ(FormatPlainAmount(1234.5).View(), "1234.50");
    // 0.125 is exact in binary and so a true tie at two decimals; the expected result is -0.12,
    // not -0.13.
    EXPECT_EQ(FormatPlainAmount(-0.125).View(), "-0.12");
}

// Drinks (2.5 Beer, 3 Wine), an empty group Food with an empty family, and Snacks (1 Crisps).
std::unique_ptr<ReportGroupNode> SampleTree() {
    // Only articles are given figures; groups and families get theirs from SumGroupTree, which
    // therefore has to run last.
    auto root = std::make_unique<ReportGroupNode>();
    ReportGroupNode& drinks = root->FindOrInsertChild(100, "Drinks");
    ReportGroupNode& beers = drinks.FindOrInsertChild(101, "Beers");
    ReportGroupNode& beer = beers.AppendChild("Beer", 7);
    beer.quantity = 2.5;
    beer.value = 5;
    ReportGroupNode& wine = drinks.FindOrInsertChild(102, "Wines").AppendChild("Wine", 8);
    wine.quantity = 3;
    wine.value = 12.3;
    // Steak keeps zero quantity and value, so Food sums to zero and must not appear in any
    // printout.
    root->FindOrInsertChild(200, "Food").FindOrInsertChild(201, "Mains").AppendChild("Steak", 9);
    // Snacks has code 150 but is inserted after Food with 200, so the order of insertion differs
    // from the code order that the test expects.
    ReportGroupNode& crisps =
        root->FindOrInsertChild(150, "Snacks").FindOrInsertChild(151, "Bags").AppendChild("Crisps", 4);
    crisps.quantity = 1;
    crisps.value = 1.1;
    SumGroupTree(*root);
    return root;
}

TEST_F(ReportLayoutTest, GroupTreeSumsBottomUpAndKeepsGroupsInCodeOrder) {
    const std::unique_ptr<ReportGroupNode> root = SampleTree();
    // Quantities add up as 2.5 + 3 + 1 = 6.5 and values as 5 + 12.3 + 1.1 = 18.4, through the
    // families and groups in between.
    EXPECT_DOUBLE_EQ(root->quantity, 6.5);
    EXPECT_DOUBLE_EQ(root->value, 18.4);
    ASSERT_EQ(root->children.size(), 3u);
    EXPECT_EQ(root->children[0]->code, 100);
    EXPECT_EQ(root->children[1]->code, 150);
    EXPECT_EQ(root->children[2]->code, 200);
    EXPECT_DOUBLE_EQ(root->children[0]->value, 17.3);
    // Asking again for code 150 returns the existing node even under another name, and the count
    // below shows that nothing was added.
    EXPECT_EQ(&root->FindOrInsertChild(150, "other"), root->children[1].get());
    EXPECT_EQ(root->children.size(), 3u);
}

TEST_F(ReportLayoutTest, GroupTreePrintsTheLevelsAsked) {
    struct Case {
        const char* name;
        int max_depth;
        bool quantities_only;
        const char* printed;
    };
    // Each level is indented by one column and its amount ends one column earlier, so the line
    // widths go 40, 39, 38. Groups are bold only when something is printed beneath them, and depth
    // 8 leaves out the group and family lines.
    const Case cases[] = {
        {"top level only, not bold", 1, false,
         "5.5 Drinks                         17.30\n"
         "1 Snacks                            1.10\n"},
        {"two levels, groups bold", 2, false,
         "<b>5.5 Drinks                         17.30</b>\n"
         " 2.5 Beers                         5.00\n"
         " 3 Wines                          12.30\n"
         "<b>1 Snacks                            1.10</b>\n"
         " 1 Bags                            1.10\n"},
        {"three levels, a blank line after each group", 3, false,
         "<b>5.5 Drinks                         17.30</b>\n"
         " 2.5 Beers                         5.00\n"
         "  2.5 Beer                        5.00\n"
         " 3 Wines                          12.30\n"
         "  3 Wine                         12.30\n"
         "\n"
         "<b>1 Snacks                            1.10</b>\n"
         " 1 Bags                            1.10\n"
         "  1 Crisps                        1.10\n"
         "\n"},
        {"articles only, each group still closed by a blank line", 8, false,
         "  2.5 Beer                        5.00\n"
         "  3 Wine                         12.30\n"
         "\n"
         "  1 Crisps                        1.10\n"
         "\n"},
        {"quantities only", 2, true,
         "<b>5.5 Drinks           </b>\n"
         " 2.5 Beers           \n"
         " 3 Wines             \n"
         "<b>1 Snacks             </b>\n"
         " 1 Bags              \n"},
    };
    // All cases print the same tree, so printing must not change its sums or order.
    const std::unique_ptr<ReportGroupNode> root = SampleTree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintJob job;
        // With a start level of -1 the nameless root gets no line and its groups begin at the left
        // margin.
        PrintGroupTree(*root, job, c.max_depth, -1, c.quantities_only);
        EXPECT_EQ(Marked(job), c.printed);
    }
}

TEST_F(ReportLayoutTest, CaptionRootPrintsItsTextWithoutQuantity) {
    std::unique_ptr<ReportGroupNode> root = SampleTree();
    // The leading # marks a caption: it is not printed itself, and it suppresses the quantity of
    // 6.5 that would otherwise stand before the name.
    root->name = "#Terrace";
    PrintJob job;
    // Starting at level 0 gives the root a line of its own, so depth 2 now reaches only the
    // groups, each indented by one.
    PrintGroupTree(*root, job, 2, 0, false);
    EXPECT_EQ(Marked(job),
              "<b>Terrace                            18.40</b>\n"
              " 5.5 Drinks                       17.30\n"
              " 1 Snacks                          1.10\n");

    // A tree whose sums are zero prints nothing.
    ReportGroupNode empty;
    empty.name = "#Hall";
    // No figures are set, so the sums are zero already without SumGroupTree, and even the caption
    // must stay unprinted.
    empty.AppendChild("Beer", 7);
    PrintJob nothing;
    PrintGroupTree(empty, nothing, 4, 0, false);
    EXPECT_EQ(Marked(nothing), "");
}

}  // namespace

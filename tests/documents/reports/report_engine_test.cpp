/*
 * Formats report definitions given as XML text against small tables and compares the resulting
 * lines character by character. Definition parses the text, Listing wraps a query and its format
 * levels into a report with one sub-report, and the fixture's Format runs the engine and returns
 * the first sub-report's lines, or nothing on failure. Tests that need parameters, several days or
 * the bound tables call the engine directly with a context of their own. The message queue is
 * shared, so it is emptied around each test and compared where messages matter.
 */
#include "documents/reports/report_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/query/query_fixture.h"
#include "foundation/translation/dictionary.h"

namespace {

using Lines = std::vector<std::string>;

XmlNode Definition(const std::string& text) {
    XmlReadOptions options;
    options.force_xml = true;
    std::optional<XmlNode> tree = XmlNode::Parse("<?xml version=\"1.0\"?>" + text, options);
    EXPECT_TRUE(tree.has_value()) << text;
    // EXPECT_TRUE does not stop the test, so a failed parse still has to return a node; the empty
    // one lets the caller go on to its own checks.
    return tree ? std::move(*tree) : XmlNode();
}

// One listing sub-report over the query with the format levels.
std::string Listing(const std::string& query, const std::string& levels, const std::string& extra = "") {
    // The texts are joined in unescaped, so a query or level must already be valid XML; extra goes
    // beside the query, as a sibling of "format".
    return "<report><sub-reports><s><listing>1</listing><query>" + query + "</query>" + extra + "<format>" +
           levels + "</format></s></sub-reports></report>";
}

class ReportEngineTest : public testing::Test {
  protected:
    void SetUp() override {
        ClearBufferedMessages();
        // Ordered by family, then product: the order in which the groups are reported.
        sales_ = MakeTable("rsales",
                           {{"seq", 'N', true, 4, 0},
                            {"family", 'C', false, 12, 0},
                            {"product", 'C', false, 16, 0},
                            {"qty", 'N', false, 6, 0},
                            {"amount", 'M', false, 10, 2}},
                           {{"1", "Drinks", "Beer", "2", "5"},
                            {"2", "Drinks", "Beer", "1", "2.5"},
                            {"3", "Drinks", "Water", "3", "4.5"},
                            {"4", "Food", "Bravas", "1", "6"},
                            {"5", "Food", "Burger", "2", "22"}});
    }
    void TearDown() override { ClearBufferedMessages(); }

    // Formats the first sub-report for the columns; nullopt when the engine fails.
    std::optional<Lines> Format(const XmlNode& definition, int columns = 40) {
        // outputs gets one list per sub-report; a finished run with no output gives an empty list,
        // which tests can tell from the nullopt of a failure.
        ReportContext context;
        std::vector<ReportLines> outputs;
        if (FormatReportData(definition, context, AllSubReportsAreListings(definition), {}, outputs,
                             columns) != ReportResult::Done)
            return std::nullopt;
        Lines lines;
        if (!outputs.empty())
            for (const String& line : outputs[0]) lines.emplace_back(line.View());
        return lines;
    }

    // Kept for the whole test: queries only name the table, and destroying this owner would take
    // it away from them.
    std::unique_ptr<Table> sales_;
};

// A line with each text placed at its column.
std::string At(std::initializer_list<std::pair<int, const char*>> pieces) {
    std::string line;
    for (const auto& [column, text] : pieces) {
        // Pieces must come in rising columns, because resize also cuts: a column before the end of
        // the line would drop text already placed. "Drinks" at 0 and "12.00" at 35 leave 29 blanks
        // between.
        line.resize(static_cast<size_t>(column), ' ');
        line += text;
    }
    return line;
}

// Family rows stand above their products; each family's products are framed by the product level's
// header and footer with its totals; the family level's header and footer enclose everything. Fields
// without a left start after the fields before them; one without a width runs to the printer width.
TEST_F(ReportEngineTest, TwoLevelsPlaceRowsHeadersAndTotals) {
    // Counted from 0, product ends before column 12, so qty without a left takes 12 to 17, and
    // amount, without left or width, runs from 18 to the edge at 40. The qty total has a left of
    // 10 of its own, so it ends in column 15 instead of 17.
    const XmlNode definition = Definition(Listing(
        "rsales",
        "<family><fields><f><field>family</field><break>1</break></f>"
        "<a><field>amount</field><format>F</format><summary>SUM</summary><total>SUM</total></a></fields>"
        "<layout><width>40</width><header><l>FAMILIES</l></header><footer><l>Total</l></footer>"
        "<fields><p><left>0</left><width>12</width></p><p><left>30</left><width>10</width></p></fields>"
        "</layout></family>"
        "<product><fields><f><field>product</field><break>1</break></f>"
        "<q><field>qty</field><format>I</format><summary>SUM</summary><total>SUM</total></q>"
        "<a><field>rsales.amount</field><format>F</format><summary>SUM</summary></a></fields>"
        "<layout><width>40</width><header><l>  product</l></header><footer><l>  items</l></footer>"
        "<fields><p><left>2</left><width>10</width></p><p><width>6</width><total><left>10</left></total></p>"
        "<p/></fields>"
        "</layout></product>"));
    const std::optional<Lines> lines = Format(definition);
    ASSERT_TRUE(lines) << testing::PrintToString(TakeMessages());
    // Drinks adds 5 + 2.5 + 4.5 to 12.00 and Food 6 + 22 to 28.00; the last footer adds both to
    // 40.00. The items totals are 3 + 3 and 1 + 2, so each family starts its product total anew.
    EXPECT_EQ(*lines, (Lines{
                          "FAMILIES",
                          At({{0, "Drinks"}, {35, "12.00"}}),
                          "  product",
                          At({{2, "Beer"}, {17, "3"}, {36, "7.50"}}),
                          At({{2, "Water"}, {17, "3"}, {36, "4.50"}}),
                          At({{2, "items"}, {15, "6"}}),
                          At({{0, "Food"}, {35, "28.00"}}),
                          "  product",
                          At({{2, "Bravas"}, {17, "1"}, {36, "6.00"}}),
                          At({{2, "Burger"}, {17, "2"}, {35, "22.00"}}),
                          At({{2, "items"}, {15, "3"}}),
                          At({{0, "Total"}, {35, "40.00"}}),
                      }));
}

TEST_F(ReportEngineTest, ChoosesTheWidestLayoutThatFits) {
    auto with_layouts = [](const char* columns_text) {
        (void)columns_text;
        return Definition(
            Listing("rsales",
                    "<l><fields><f><field>product</field></f></fields>"
                    "<layout><width>30</width><header><l>thirty</l></header><fields><p/></fields></layout>"
                    "<layout><width>40</width><header><l>forty</l></header><fields><p/></fields></layout>"
                    "<layout><width>80</width><header><l>eighty</l></header><fields><p/></fields></layout>"
                    "</l>"));
    };
    const XmlNode definition = with_layouts("");
    // 42 lies between two widths and takes the smaller, 80 matches one exactly, and 24 is below
    // all three, where the narrowest is still used instead of failing.
    for (const auto& [columns, header] : {std::pair{42, "forty"}, {24, "thirty"}, {80, "eighty"}}) {
        const std::optional<Lines> lines = Format(definition, columns);
        ASSERT_TRUE(lines);
        ASSERT_FALSE(lines->empty());
        EXPECT_EQ(lines->front(), header) << columns;
    }
}

// Aggregates over the summary set of a group start empty: MIN and MAX of the first group use only
// its values, AVERAGE of 1, 2, 3, 6 is 3.
TEST_F(ReportEngineTest, AggregatesStartEmptyForEachGroup) {
    // The negative value of group 2 exposes a wrong start: a MAX beginning at 0 or at group 1's 6
    // would not print -4. In group 1, a MIN beginning at 0 would print 0 instead of 1.
    const auto values =
        MakeTable("rvalues", {{"seq", 'N', true, 4, 0}, {"g", 'N', false, 4, 0}, {"v", 'N', false, 6, 2}},
                  {{"1", "1", "1"}, {"2", "1", "2"}, {"3", "1", "3"}, {"4", "1", "6"}, {"5", "2", "-4"}});
    const XmlNode definition = Definition(
        Listing("rvalues",
                "<g><fields><g><field>g</field><format>I</format><break>1</break></g>"
                "<a><field>v</field><format>I</format><summary>AVERAGE</summary></a>"
                "<b><field>v</field><format>F</format><summary>average</summary></b>"
                "<c><field>v</field><format>I</format><summary>MIN</summary></c>"
                "<d><field>v</field><format>I</format><summary>MAX</summary></d>"
                "<e><field>v</field><format>I</format><summary>median</summary></e></fields>"
                "<layout><fields><p><left>0</left><width>2</width></p><p><left>2</left><width>4</width></p>"
                "<p><left>6</left><width>6</width></p><p><left>12</left><width>4</width></p>"
                "<p><left>16</left><width>4</width></p><p><left>20</left><width>4</width></p></fields></"
                "layout></g>"));
    const std::optional<Lines> lines = Format(definition);
    ASSERT_TRUE(lines);
    // The unknown aggregate shows the record's own value: the group's last.
    EXPECT_EQ(*lines, (Lines{" 1   3  3.00   1   6   6", " 2  -4 -4.00  -4  -4  -4"}));
}

// A backslash in a value is written as '|'; the blanks of a right-aligned value leave the background
// showing; a value that would pass the 255th column is cut there.
TEST_F(ReportEngineTest, ValuesOverBackgroundsBackslashesAndTheLineEnd) {
    const auto texts =
        MakeTable("rtexts", {{"seq", 'N', true, 4, 0}, {"t", 'C', false, 20, 0}, {"n", 'N', false, 4, 0}},
                  {{"1", "a\\b", "7"}});
    // The first value is 3 characters in 5 places at 0, the number ends at column 17, and the last
    // value starts at 252 with 10 places, which would reach 262.
    const XmlNode definition =
        Definition(Listing("rtexts",
                           "<l><fields><t><field>t</field></t><n><field>n</field><format>I</format></n>"
                           "<z><field>t</field><format>C</format></z></fields>"
                           "<layout><background><l>########################</l></"
                           "background><fields><p><left>0</left><width>5</width></p>"
                           "<p><left>10</left><width>8</width></p><p><left>252</left><width>10</width></p></"
                           "fields></layout></l>"));
    const std::optional<Lines> lines = Format(definition);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 1u);
    const std::string& line = lines->front();
    // The background shows at 3 to 16 and again after the 7: neither the unused places of the text
    // nor the blanks before the number erase it.
    EXPECT_EQ(line.substr(0, 24), "a|b##############7######");
    EXPECT_EQ(line.size(), 255u);
    EXPECT_EQ(line.substr(252), "a|b");
}

// A client of the report service picks the width: a field that runs to the printer width still
// stops at the end of a report line.
TEST_F(ReportEngineTest, AnyPrinterWidthKeepsLinesToTheLineWidth) {
    const XmlNode definition =
        Definition(Listing("rsales",
                           "<l><fields><f><field>product</field><format>C:R</format></f></fields>"
                           "<layout><width>-1</width><fields><p><left>0</left></p></fields></layout></l>"));
    // The field has no width, so its end would come from the printer width given here. It is
    // right-aligned, so the 6 letters of Burger mark where the line really ends: 249 + 6 = 255.
    const std::optional<Lines> lines = Format(definition, 2000000000);
    ASSERT_TRUE(lines);
    // Without a break field the whole result is one group: its last record is the row.
    EXPECT_EQ(*lines, Lines{std::string(249, ' ') + "Burger"});
}

// The level's fields are checked whole before anything is printed.
TEST_F(ReportEngineTest, InvalidDefinitionsFail) {
    // Thirty-three fields, each with a position of its own, so that the count, one above 32, is
    // what makes the definition invalid.
    std::string many_fields = "<l><fields>";
    std::string many_positions;
    for (int i = 0; i < 33; ++i) {
        many_fields += "<f><field>qty</field></f>";
        many_positions += "<p><left>" + std::to_string(i) + "</left><width>1</width></p>";
    }
    many_fields += "</fields><layout><fields>" + many_positions + "</fields></layout></l>";
    const struct {
        const char* name;
        std::string definition;
        std::vector<std::string> messages;
    } cases[] = {
        {"field without position",
         Listing("rsales",
                 "<l><fields><f><field>product</field></f><q><field>qty</field></q></fields>"
                 "<layout><fields><p><left>0</left></p></fields></layout></l>"),
         {"Invalid report"}},
        {"unknown field",
         Listing("rsales",
                 "<l><fields><f><field>price</field></f></fields><layout><fields><p/></fields></layout></l>"),
         {"price is not a valid field name."}},
        {"more than 32 fields", Listing("rsales", many_fields), {"Invalid report"}},
        {"no layout", Listing("rsales", "<l><fields><f><field>qty</field></f></fields></l>"), {}},
        {"no fields", Listing("rsales", "<l><layout><fields><p/></fields></layout></l>"), {}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Format(Definition(c.definition))) << c.name;
        // Taking the messages also empties the queue, so the next case starts without this one's.
        EXPECT_EQ(TakeMessages(), c.messages) << c.name;
    }
}

// An empty result and "format_levels" 0 give empty lists; "format_levels" may name a parameter.
TEST_F(ReportEngineTest, EmptyResultsAndLevelCounts) {
    const std::string levels =
        "<f><fields><f><field>family</field><break>1</break></f></fields><layout><fields><p/></fields></"
        "layout></f>"
        "<p><fields><f><field>product</field></f></fields><layout><fields><p><left>2</left></p></fields></"
        "layout></p>";
    // The largest quantity is 3, so the filter leaves no record; the run must still finish and
    // return an empty list, not nullopt.
    EXPECT_EQ(Format(Definition(Listing("Filter(rsales,qty,>,100)", levels))), Lines{});
    EXPECT_EQ(Format(Definition(Listing("rsales", levels, "<format_levels>0</format_levels>"))), Lines{});
    ReportContext context;
    // The parameter holds 1, so only the family level is formatted and the product lines are
    // absent.
    context.parameters.Set("depth", "1");
    std::vector<ReportLines> outputs;
    const XmlNode definition = Definition(Listing("rsales", levels, "<format_levels>depth</format_levels>"));
    ASSERT_EQ(FormatReportData(definition, context, true, {}, outputs, 40), ReportResult::Done);
    EXPECT_EQ(outputs[0], (ReportLines{"Drinks", "Food"}));
}

// A daily sub-report is the first day's result merged with each later day's by "query_union".
TEST_F(ReportEngineTest, DailySubReportsMergeDayByDay) {
    const auto days = MakeTable("rdays", {{"day", 'N', true, 8, 0}, {"n", 'N', false, 4, 0}},
                                {{"100", "1"}, {"101", "2"}, {"102", "4"}});
    // The union adds each later day twice, which tells it apart from the first day's plain query.
    const XmlNode definition = Definition(
        "<report><sub-reports><s><listing>0</listing><query>Filter(rdays,day,=,date_current)</query>"
        "<query_union>Union(Union(_total,_daily),_daily)</query_union>"
        "<post_process>Group(Select(_total,n),SUM)</post_process>"
        "<format><l><fields><n><field>n</field><format>I</format></n></fields>"
        "<layout><fields><p><left>0</left><width>3</width></p></fields></layout></l></format></s></"
        "sub-reports>"
        "</report>");
    // One day runs only the query and the final sum: 1. Through day 102 the total set grows from 1
    // to 1, 2, 2 and then 1, 2, 2, 4, 4, whose sum is 13; running the union on day 100 too would
    // count its 1 more than once.
    for (const auto& [last_day, expected] : {std::pair{100, "  1"}, {102, " 13"}}) {
        ReportContext context;
        context.parameters.SetInt(100, "date_start");
        context.parameters.SetInt(last_day, "date_end");
        std::vector<ReportLines> outputs;
        ASSERT_EQ(FormatReportData(definition, context, false, {}, outputs, 40), ReportResult::Done);
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs[0], ReportLines{expected}) << last_day;
        EXPECT_EQ(context.tables.Count(), 0) << "the engine removes what it bound";
    }
    EXPECT_EQ(TakeMessages(), Lines{});
}

TEST_F(ReportEngineTest, ReportTextsComeFromTheReportDictionaryFirst) {
    const XmlNode definition = Definition(
        "<report><dictionary><e><native>Family</native><trans><en-GB>Family "
        "group</en-GB></trans></e></dictionary>"
        "</report>");
    EXPECT_EQ(ReportText("Family"), String("Family"));
    {
        // The report's dictionary is current only while this object lives, so the same text reads
        // "Family" before the block and "Family group" inside it.
        ScopedReportDictionary dictionary(definition);
        EXPECT_EQ(ReportText("Family"), String("Family group"));
    }
    EXPECT_EQ(CurrentReportDictionary(), nullptr);
}

}  // namespace

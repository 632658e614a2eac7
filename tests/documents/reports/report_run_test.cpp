/*
 * Checks how a report is prepared and printed: brace expansion, day lists, the page layout, the
 * date range an employee may ask for, and the binding of saved parameter values. The fixtures fill
 * in-memory site tables, fix the business day at 12 June 2026 and clear the buffered messages
 * around each test. Report definitions are small XML trees written in the tests. Printed output
 * goes into a PrintJob and is read back as plain lines, while prepared reports are checked through
 * the parameters and tables in their context.
 */
#include "documents/reports/report_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/employee_records.h"
#include "data/query/query_fixture.h"
#include "documents/reports/report_parameters.h"
#include "support/site_tables.h"

namespace {

using Lines = std::vector<std::string>;

// A text that does not parse is reported as a failure with its source, and an empty node is
// returned so that the caller still has something to read.
XmlNode Tree(const std::string& text) {
    XmlReadOptions options;
    options.force_xml = true;
    std::optional<XmlNode> tree = XmlNode::Parse("<?xml version=\"1.0\"?>" + text, options);
    EXPECT_TRUE(tree.has_value()) << text;
    return tree ? std::move(*tree) : XmlNode();
}

// The job writes one child per printed line under a temporary node. Each text is copied into a
// string because the node is gone when the function returns.
Lines TextLines(const PrintJob& job) {
    XmlNode node("out");
    job.ToTextLines(node);
    Lines lines;
    for (const auto& line : node.Children()) lines.emplace_back(line->Text().View());
    return lines;
}

const DayNumber kToday = DateToDay(2026, 6, 12);

// Holds the site tables for one test. Messages are cleared on both sides, since the tests compare
// the whole buffer and a leftover from a neighbour would fail them.
class ReportRunTest : public testing::Test {
  protected:
    void SetUp() override {
        ClearBufferedMessages();
        // The stored record makes 12 June the day with data, so expected dates do not depend on
        // the machine's clock.
        BusinessDayRecord day;
        day.data = kToday;
        site_.Put(day);
    }
    void TearDown() override { ClearBufferedMessages(); }

    SiteTables site_;
};

TEST_F(ReportRunTest, ExpandsBracedParameters) {
    IniFile parameters;
    parameters.Set("waiter", "Ana");
    parameters.Set("rate", "2.5");
    parameters.Set("count", "7");
    // Type C pads on the right ("Ana" in 6 gives three blanks) and F.1 pads on the left ("2.5" in
    // 5 gives two). A missing parameter still fills its width. Braces without a usable format lose
    // only the braces, so "{count}" prints its name and not 7, while an unclosed brace stays as
    // typed.
    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"by {waiter,type=C,width=6}!", "by Ana   !"},
        {"{missing,type=C,width=4}|", "    |"},
        {"{rate,type=F.1,width=5}", "  2.5"},
        {"{count}", "count"},
        {"{count,type=X,width=0}", "count,type=X,width=0"},
        {"{count,type=I,width=2} {count", " 7 {count"},
        {"a {b{count} c", "a {b{count} c"},
        {"no braces", "no braces"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandReportFields(c.text, parameters), String(c.expanded)) << c.text;
}

TEST_F(ReportRunTest, DayLinesJoinRunsOfDaysWithData) {
    const DayNumber d1 = DateToDay(2026, 6, 1);
    PrintJob job;
    // A negative entry is a day without data. Here 4 June is negative, so the run from 1 to 3 June
    // closes and 5 June stands alone.
    const std::vector<DayNumber> days{d1, d1 + 1, d1 + 2, -(d1 + 3), d1 + 4};
    PrintReportDays(days, job);
    const Lines lines = TextLines(job);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(String(lines[1]).Trim(), String("01/06/2026-03/06/2026 05/06/2026"));
}

TEST_F(ReportRunTest, DayListsMarkDaysWithoutDataAndRefuseLongRanges) {
    // Only the middle day has a record, so its neighbours come back negated but keep their place
    // in the list.
    const std::optional<std::vector<DayNumber>> around = BuildDayList(kToday - 1, kToday + 1);
    ASSERT_TRUE(around);
    EXPECT_EQ(*around, (std::vector<DayNumber>{-(kToday - 1), kToday, -(kToday + 1)}));
    // No day with data: every day negated, then the start day.
    const std::optional<std::vector<DayNumber>> empty = BuildDayList(kToday - 10, kToday - 12);
    // The range runs backwards, from 2 June to 31 May, yet the list is not refused: it holds the
    // start day twice, first negated and then plain.
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, (std::vector<DayNumber>{-(kToday - 10), kToday - 10}));
    // The limit is on the distance between the two days: 3650 is accepted and 3651 gives no list
    // at all.
    EXPECT_TRUE(BuildDayList(kToday - 3650, kToday));
    EXPECT_FALSE(BuildDayList(kToday - 3651, kToday));
}

// The layout text comes from the report's dictionary for the printer width, falling back to the
// 40-column one; "\r<n>" inserts sub-report n, braces expand in the layout and in the lines.
TEST_F(ReportRunTest, PrintsTheLayoutOfTheReportDictionary) {
    // The layout asks for sub-reports 0, 7 and 1, but two are supplied. Number 7 adds no line, so
    // the output of 1 follows that of 0 directly.
    const XmlNode definition = Tree(
        "<r><dictionary><e><native>[text 40]</native><trans><en-GB>Sales of {who,type=C,width=3}\\r0\\r7\\r1"
        "\nEnd</en-GB></trans></e></dictionary></r>");
    ScopedReportDictionary dictionary(definition);
    IniFile parameters;
    parameters.Set("who", "Bob");
    // The second line carries a brace field of its own: "Bob" padded to 4 and followed by a dot
    // becomes "Bob .".
    const std::vector<ReportLines> outputs{{"line a", "{who,type=C,width=4}."}, {"second"}};
    const DayNumber day = kToday;
    const std::vector<DayNumber> days{day};
    // The dictionary has an entry for 40 columns and none for 32, so the second pass takes the
    // fallback and must print the same lines.
    for (const int columns : {40, 32}) {
        PrintJob job;
        PrintReport(ReportPage{parameters, outputs, days, columns, false, day, day}, job, DocumentContext());
        const Lines lines = TextLines(job);
        // Stops the test before the fixed positions below are read from a job that is too short.
        ASSERT_GE(lines.size(), 8u) << columns;
        EXPECT_EQ(String(lines[1]).Trim(), String("12/06/2026"));
        EXPECT_TRUE(String(lines[3]).Trim().StartsWith("Printed ")) << lines[3];
        const auto first = std::find(lines.begin(), lines.end(), "Sales of Bob");
        ASSERT_NE(first, lines.end());
        EXPECT_EQ(Lines(first, std::min(first + 6, lines.end())),
                  (Lines{"Sales of Bob", "line a", "Bob .", "second", "", "End"}));
    }
    // Both the width and the flag after it differ from the passes above. The date is now the very
    // first line and is compared untrimmed, so nothing may be printed before or around it.
    PrintJob narrow;
    PrintReport(ReportPage{parameters, outputs, days, 20, true, day, day}, narrow, DocumentContext());
    EXPECT_EQ(TextLines(narrow).front(), "12/06/2026");
}

// A daily report over 10 to 12 June: an employee who may see other days gets the range (widened by
// "MRRG", 5 by default, when the report uses fiscal dates, the fiscal range being the one asked); one
// who may not gets the business day alone.
TEST_F(ReportRunTest, RangesFollowTheRightAndTheFiscalDates) {
    EmployeeRecord manager{};
    manager.code = 4;
    site_.Put(manager);
    // The denial is tied to group 1, which is the waiter's category. The manager is given no
    // category, so this row does not apply to him and he keeps the range he asked for.
    AccessRightRecord denied{};
    denied.group_code = 1;
    denied.access_id = static_cast<int>(Operation::ConsultOtherDays);
    denied.allow = 0;
    site_.Put(denied);
    EmployeeRecord waiter{};
    waiter.code = 5;
    waiter.category = 1;
    site_.Put(waiter);
    const std::string daily =
        "<parameters/><sub-reports><s><listing>0</listing><query>Filter(rzones,code,=,0)</query></s></"
        "sub-reports>";
    const XmlNode plain = Tree("<r>" + daily + "</r>");
    const XmlNode fiscal = Tree("<r><info><uses_fiscal_dates>1</uses_fiscal_dates></info>" + daily + "</r>");
    const DayNumber from = DateToDay(2026, 6, 10), to = DateToDay(2026, 6, 12);
    // With the fiscal definition, 10 to 12 June widens by 5 on each side to 5 to 17 June, which
    // makes 13 entries in the day list. The plain manager case has 3 and the waiter's has 1.
    const struct {
        int employee;
        const XmlNode* definition;
        DayNumber first, last;
        bool fiscal_range;
    } cases[] = {
        {4, &plain, from, to, false},
        {4, &fiscal, from - 5, to + 5, true},
        {5, &plain, kToday, kToday, false},
    };
    // The sub-report's query names rzones, so a table of that name must exist while the reports
    // are prepared, even though it has no rows.
    const auto zones = MakeTable("rzones", {{"code", 'N', true, 4, 0}}, {});
    for (const auto& c : cases) {
        SetCurrentEmployee(c.employee, false);
        // Each case starts from its own copies of the dates, so a range changed by one preparation
        // cannot reach the next.
        DayNumber start = from, end = to;
        std::optional<PreparedReport> report = PrepareReport(*c.definition, nullptr, start, end, 40);
        ASSERT_TRUE(report) << c.employee;
        EXPECT_EQ(report->context.parameters.GetInt("date_start"), c.first) << c.employee;
        EXPECT_EQ(report->context.parameters.GetInt("date_end"), c.last) << c.employee;
        EXPECT_EQ(report->context.parameters.Has("fiscal_date_start"), c.fiscal_range);
        if (c.fiscal_range) {
            // The fiscal dates keep the range as it was asked, while date_start and date_end carry
            // the widened one.
            EXPECT_EQ(report->context.parameters.GetInt("fiscal_date_start"), from);
            EXPECT_EQ(report->context.parameters.GetInt("fiscal_date_end"), to);
        }
        // The business day (12 June) has data, so the list is the range's days alone.
        EXPECT_EQ(report->day_list.size(), static_cast<size_t>(c.last - c.first + 1));
    }
    // The current employee is set outside the fixture, so it is put back here or later tests would
    // run as the waiter.
    SetCurrentEmployee(-1, false);
}

// Adds a small table of options to the report fixture. Base set-up runs first, so the business day
// exists before the table is made.
class ReportParametersTest : public ReportRunTest {
  protected:
    void SetUp() override {
        ReportRunTest::SetUp();
        // Option 5 was added after the configuration was saved: it sorts before the marked ones.
        zones_ = MakeTable("rzones", {{"code", 'N', true, 4, 0}, {"name", 'C', false, 12, 0}},
                           {{"1", "Hall"}, {"2", "Terrace"}, {"3", "Bar"}, {"5", "Garden"}});
    }
    // Queries find this table by its name, so it has to live as long as the test that binds
    // against it.
    std::unique_ptr<Table> zones_;
};

// Values are found by their "var" name, whatever order they were saved in; a checklist marks the
// options whose codes its "i<code>" children name, not the positions they held.
TEST_F(ReportParametersTest, BindsSavedValuesByNameAndCode) {
    const XmlNode definition = Tree(
        "<r><parameters>"
        "<p><type>checklist</type><var>zones</var><options>Sort(rzones,name,ASC)</options></p>"
        "<p><type>list</type><var>zone</var><options>rzones</options></p>"
        "<p><type>list</type><var>order</var><values><v><name>Up</name><value>ASC</value></v>"
        "<v><name>Down</name><value>DESC</value></v></values></p>"
        "<p><type>textbox_time</type><var>from</var></p>"
        "<p><type>checkbox</type><var>gone</var><options>rzones</options></p>"
        "</parameters></r>");
    // The numbers inside zones are the positions at saving time, when the sorted names were Bar,
    // Hall, Terrace. Garden now sorts second, so position 2 would mark Hall, whereas code 2 still
    // marks Terrace.
    const XmlNode data = Tree(
        "<data><from>3600</from><order>1</order><zone>3</zone><zones><i2>2</i2><i3>0</i3></zones></data>");
    ReportContext context;
    ASSERT_EQ(BindReportParameters(definition, &data, context), ReportResult::Done);
    // A list over a table saves the code: 3 is Bar, not the row at position 3. A list with its own
    // values saves a position counted from 0, so order 1 gives DESC.
    EXPECT_EQ(context.parameters.GetText("zone"), String("3"));
    EXPECT_EQ(context.parameters.GetText("order"), String("DESC"));
    EXPECT_EQ(context.parameters.GetText("from"), String("3600"));
    // Nothing was saved under this name, and an unsaved checkbox binds as 0.
    EXPECT_EQ(context.parameters.GetText("gone"), String("0"));
    // A checklist binds as a reference to a table kept in the context. Its rows follow the order
    // of the options query, so Bar comes before Terrace although i2 was saved first.
    ASSERT_EQ(context.parameters.GetText("zones"), String("Query(0)"));
    EXPECT_EQ(Column(*context.tables.Get(0), 1), (std::vector<std::string>{"Bar", "Terrace"}));
    EXPECT_EQ(TakeMessages(), Lines{});

    // A checklist without a stored value is an empty table without fields.
    ReportContext blank;
    // Null saved data is accepted, and the checklist still gets its table so that the reference
    // resolves.
    ASSERT_EQ(BindReportParameters(definition, nullptr, blank), ReportResult::Done);
    EXPECT_EQ(blank.tables.Get(0)->FieldCount(), 0);
}

TEST_F(ReportParametersTest, UnknownTypesStopTheBinding) {
    const XmlNode definition = Tree(
        "<r><parameters><p><type>slider</type><var>a</var></p><p><type>textbox_time</type><var>b</var></p>"
        "</parameters></r>");
    const XmlNode data = Tree("<data><b>Select(rzones,name)</b></data>");
    ReportContext context;
    // An unknown type leaves a message and the later parameter unbound, yet the result is still
    // Done. Callers learn of it through the message alone.
    EXPECT_EQ(BindReportParameters(definition, &data, context), ReportResult::Done);
    EXPECT_FALSE(context.parameters.Has("b"));
    EXPECT_EQ(TakeMessages(), Lines{"Invalid parameter type 'slider'"});
    // A stored time is bound as its number of seconds, never as the text it holds.
    const XmlNode times =
        Tree("<r><parameters><p><type>textbox_time</type><var>b</var></p></parameters></r>");
    ReportContext timed;
    EXPECT_EQ(BindReportParameters(times, &data, timed), ReportResult::Done);
    EXPECT_EQ(timed.parameters.GetText("b"), String("0"));
    // Failed is kept for a definition that has no parameters element at all.
    EXPECT_EQ(BindReportParameters(Tree("<r><properties/></r>"), &data, context), ReportResult::Failed);
}

}  // namespace

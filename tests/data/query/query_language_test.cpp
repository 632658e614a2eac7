#include "data/query/query_language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>

#include "foundation/settings/ini_file.h"
#include "foundation/trees/xml_node.h"
#include "query_fixture.h"

namespace {

using Strings = std::vector<std::string>;

QueryInputs QueryInputsOfList(const PtrArray<Table>* list) {
    QueryInputs inputs;
    inputs.queries = list;
    return inputs;
}

QueryInputs WithParameters(IniFile* parameters) {
    QueryInputs inputs;
    inputs.parameters = parameters;
    return inputs;
}

class QueryTest : public testing::Test {
  protected:
    void SetUp() override {
        ClearBufferedMessages();
        items_ = MakeTable("qitems",
                           {{"code", 'N', true, 6, 0},
                            {"name", 'C', false, 12, 0},
                            {"price", 'M', false, 8, 2},
                            {"area", 'N', false, 4, 0},
                            {"day", 'D', false, 10, 0}},
                           {{"1", "soup", "2.5", "1", "43464"},
                            {"2", "steak", "14.75", "2", "43495"},
                            {"3", "cake", "4", "1", "43495"},
                            {"4", "wine", "14.75", "3", "43534"},
                            {"5", "area", "1", "2", "43464"}});
        areas_ = MakeTable("qareas", {{"area", 'N', true, 4, 0}, {"label", 'C', false, 10, 0}},
                           {{"1", "hall"}, {"2", "terrace"}});
    }
    void TearDown() override {
        SetStoredQueries(std::nullopt);
        SetDayTableSource(nullptr);
        SetQueryDebugView(nullptr);
        ClearBufferedMessages();
    }

    // Runs a query that must succeed and gives the result.
    Table Run(const char* text, const QueryInputs& inputs = {}) {
        QueryResult result = ExecuteQuery(text, inputs);
        EXPECT_FALSE(result.failed) << text;
        EXPECT_EQ(TakeMessages(), Strings{}) << text;
        return result.table;
    }

    std::unique_ptr<Table> items_, areas_;
};

TEST_F(QueryTest, FiltersSelectsAndSorts) {
    EXPECT_EQ(Column(Run("Select(Filter(qitems,area,=,1),name)"), 0), (Strings{"soup", "cake"}));
    // A trailing comma before ')' reads as if it were absent.
    EXPECT_EQ(Column(Run("Select(Filter(qitems,price,>,4),name,)"), 0), (Strings{"steak", "wine"}));
    EXPECT_EQ(Column(Run("Select(Sort(qitems,price,DESC,code,ASC),code)"), 0),
              (Strings{"2", "4", "3", "1", "5"}));
    EXPECT_EQ(Column(Run("Select(Sort(qitems,area,ascending,name,descending),name)"), 0),
              (Strings{"soup", "cake", "steak", "area", "wine"}));
    EXPECT_EQ(Column(Run("First(Sort(qitems,name,ASC),2)"), 1), (Strings{"area", "cake"}));
    EXPECT_EQ(Run("qitems").Count(), 5);
}

TEST_F(QueryTest, NumbersDatesAndNestedQueriesAsValues) {
    // A date on a numeric field compares against its day number (1/2/2020 is day 43495).
    EXPECT_EQ(Column(Run("Select(Filter(qitems,day,=,1/2/2020),name)"), 0), (Strings{"steak", "cake"}));
    EXPECT_EQ(Column(Run("Select(Filter(qitems,code,>=,0x4),name)"), 0), (Strings{"wine", "area"}));
    EXPECT_EQ(Column(Run("Select(Filter(qitems,price,=,14.75),code)"), 0), (Strings{"2", "4"}));
    // A value that is no number is a table expression whose first value counts.
    EXPECT_EQ(
        Column(Run("Select(Filter(qitems,area,=,Select(Filter(qareas,label,=,\"terrace\"),area)),name)"), 0),
        (Strings{"steak", "area"}));
    EXPECT_EQ(QueryInt("Group(Select(qitems,area),SUM)", -1), 9);
    EXPECT_DOUBLE_EQ(QueryDouble("Select(Filter(qitems,code,=,2),price)", 0), 14.75);
    EXPECT_EQ(QueryInt("Select(Filter(qitems,code,=,3),price)", 0), 4);
    EXPECT_EQ(QueryInt("Select(qitems,name)", -7), -7);  // a text result gives the default
    EXPECT_EQ(QueryInt("Filter(qitems,code,=,99)", -7), -7);
}

TEST_F(QueryTest, DefinitionsAndUnion) {
    Table both = Run("a = Filter(qitems,area,=,1) b = Filter(qitems,area,=,3) Union(a,b)");
    EXPECT_EQ(Column(both, 1), (Strings{"soup", "cake", "wine"}));
    // A name defined twice keeps its last result; names ignore case.
    EXPECT_EQ(Run("x = qareas x = Filter(qitems,code,=,1) X").Count(), 1);
}

TEST_F(QueryTest, ParametersAndStoredQueries) {
    IniFile parameters;
    parameters.SetInt(2, "sel_area");
    QueryInputs inputs = WithParameters(&parameters);
    Table grouped =
        Run("Group(Select(Filter(qitems,area,=,sel_area),area,price,code),GROUP,AVERAGE,COUNT)", inputs);
    ASSERT_EQ(grouped.Count(), 1);
    EXPECT_DOUBLE_EQ(grouped.GetDouble(grouped.RecordAt(0), 1), (14.75 + 1) / 2);

    std::optional<XmlNode> tree = XmlNode::Parse(
        "<?xml version=\"1.0\"?><storedp><cheap><query>Filter(qitems,price,&lt;,limit)</query>"
        "<pars><p><name>limit</name><default>3</default></p></pars></cheap></storedp>");
    ASSERT_TRUE(tree);
    SetStoredQueries(std::move(tree));
    IniFile empty;
    EXPECT_EQ(Run("Select(cheap,name)", WithParameters(&empty)).Count(), 2);
    EXPECT_EQ(empty.GetText("limit"), "3");  // the default was added for the caller
    IniFile given;
    given.SetText("5", "limit");
    EXPECT_EQ(Run("cheap", WithParameters(&given)).Count(), 3);
}

TEST_F(QueryTest, QuotedAndParameterValuesAreConstantsWhileBareWordsMayNameFields) {
    // Item 5 is called "area"; a bare word area compares name with the record's own area field.
    EXPECT_EQ(Column(Run("Select(Filter(qitems,name,=,\"area\"),code)"), 0), (Strings{"5"}));
    IniFile parameters;
    parameters.SetText("area", "wanted");
    EXPECT_EQ(Column(Run("Select(Filter(qitems,name,=,wanted),code)", WithParameters(&parameters)), 0),
              (Strings{"5"}));
    // A bare word naming a field compares each record with itself.
    EXPECT_EQ(Run("Filter(qitems,name,=,name)").Count(), 5);
}

TEST_F(QueryTest, TranslationsBuiltTablesAndQueryList) {
    QueryInputs inputs;
    String seen;
    inputs.translator = [&](const String& text) {
        seen = text;
        return String("terrace");
    };
    EXPECT_EQ(Run("Filter(qareas,label,=,translate (\"Terrace\\aarea\" ))", inputs).Count(), 1);
    EXPECT_EQ(seen, "Terrace\aarea");

    Table added = Run("AddRecord(Field(total,N,1,8,2),1.5,2.25,)");
    EXPECT_EQ(Column(added, 0), (Strings{"1.5", "2.25"}));
    EXPECT_EQ(added.FieldAt(0)->memory_type, MemoryType::Double);
    EXPECT_EQ(Run("AddRecord(qareas,3,\"bar\")").Count(), 3);
    EXPECT_EQ(areas_->Count(), 2);  // the registered table is left alone

    Table priced = Run("Filter(AddRPNField(qitems,double,price,2,MUL),double,>,20)");
    EXPECT_EQ(Column(priced, 1), (Strings{"steak", "wine"}));
    EXPECT_EQ(Run("Filter(AddRPNField(qitems,lead,name:9,1,ADD),lead,=,1)").Count(), 5);

    PtrArray<Table> list;
    list.Append(areas_.get());
    EXPECT_EQ(Run("Query(0)", QueryInputsOfList(&list)).Count(), 2);
    // LOCATE's table number is an index into the query list: the label's first byte of the area.
    Table located =
        Run("Filter(AddRPNField(qitems,found,area,0,0,LOCATE),found,=,2)", QueryInputsOfList(&list));
    EXPECT_EQ(Column(located, 1), (Strings{"steak", "area"}));
    EXPECT_EQ(
        Run("Filter(AddRPNField(qitems,found,area,5,0,LOCATE),found,=,0)", QueryInputsOfList(&list)).Count(),
        5);
    EXPECT_EQ(Column(Run("Select(InnerJoin(qitems,qareas,area,area),qareas.label)"), 0),
              (Strings{"hall", "terrace", "hall", "terrace"}));
    EXPECT_EQ(Run("LeftJoin(qitems,qareas,area,area)").Count(), 5);
    EXPECT_EQ(Run("Unite(Select(qareas,label),Select(qareas,area))").FieldCount(), 2);
    EXPECT_EQ(Run("Unite()").FieldCount(), 0);
    EXPECT_EQ(Run("Filter(qitems,code,NOT IN,qareas,area)").Count(), 3);
    EXPECT_EQ(Run("NameFields(qareas,a,b)").Definition().FieldShortName(1), "b");
}

TEST_F(QueryTest, GetDayAndDebugUseTheirConnections) {
    Table day = Run("GetDay(qitems,1/2/2020)");
    EXPECT_EQ(day.Count(), 0);
    EXPECT_EQ(day.FieldCount(), 5);
    SetDayTableSource([&](const String& name, DayNumber number) -> std::optional<Table> {
        if (name != "files.data.qitems" || number != 43495) return std::nullopt;
        return *areas_;
    });
    EXPECT_EQ(Run("GetDay(qitems,1/2/2020)").Count(), 2);

    std::string shown;
    SetQueryDebugView([&](std::string_view text, const Table& result) {
        shown = std::string(text) + "=" + std::to_string(result.Count());
    });
    EXPECT_EQ(Run("Select(DEBUG(Filter(qitems,area,=,1)),name)").Count(), 2);
    EXPECT_EQ(shown, "DEBUG(Filter(qitems,area,=,1))=2");
}

TEST_F(QueryTest, MalformedQueriesGiveTheirMessageAndAnError) {
    struct Case {
        const char* query;
        const char* first_message;
    } cases[] = {
        {"", "Empty query string"},
        {"nosuch", "\"nosuch\" is not a valid table!"},
        {"Select(qitems,name", "Expected ')'"},
        {"Select(qitems)", "SELECT: Empty projection"},
        {"Filter(qitems,code,==,1)", "FILTER: Invalid operation"},
        {"Filter(qitems,code,NOT,ON,qareas,area)", "Expected 'IN'"},
        {"First(qitems,0)", "FIRST: Invalid record count"},
        {"Sort(qitems,code,UP)", "SORT: Expected 'ASC' or 'DESC'"},
        {"Sort(qitems,a,ASC,a,ASC,a,ASC,a,ASC,a,ASC,a,ASC,a,ASC,a,ASC,a,ASC,a,ASC,a,ASC,a,ASC,a,ASC,a,ASC,a,"
         "ASC,a,"
         "ASC,a,ASC)",
         "SORT: too many fields"},
        {"Query(0)", "QUERY: Invalid query number"},
        {"Field(x,Q,0,5,0)", "FIELD: Invalid field type"},
        {"Field(x,C,0,0,0)", "FIELD: Invalid field size"},
        {"AddRecord(qareas,1,\"x\" 2)", "Expected ')' or ','"},
        {"AddRPNField(AddRPNField(qitems,a,1),b,a)", "RPNFIELD: Invalid field type"},
        {"Filter(qitems,code,=,Filter(qareas,area,=,9))", "Expected numerical parameter"},
        {"Union qitems", "Expected '('"},
    };
    for (const Case& c : cases) {
        QueryResult result = ExecuteQuery(c.query);
        EXPECT_TRUE(result.failed) << c.query;
        EXPECT_EQ(result.table.Count(), 0) << c.query;
        Strings messages = TakeMessages();
        ASSERT_FALSE(messages.empty()) << c.query;
        EXPECT_EQ(messages.front(), c.first_message) << c.query;
    }
    // An unknown table is reported once.
    static_cast<void>(ExecuteQuery("Select(nosuch,a)"));
    Strings messages = TakeMessages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "\"nosuch\" is not a valid table!"), 1);
    String big = "AddRPNField(qitems,x";
    for (int i = 0; i < 30; ++i) big += ",1";
    EXPECT_EQ(TakeMessages(), Strings{});
    EXPECT_TRUE(ExecuteQuery((big + ")").View()).failed);
    EXPECT_EQ(TakeMessages().front(), "RPNFIELD: Expression too big");
}

TEST_F(QueryTest, RunawayExpansionAndNestingEndWithAnError) {
    IniFile parameters;
    parameters.SetText("loop loop", "loop");
    QueryResult looped = ExecuteQuery("Select(loop,a)", WithParameters(&parameters));
    EXPECT_TRUE(looped.failed);
    EXPECT_EQ(TakeMessages().front(), "\"loop\" expands too deeply");

    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "Union(";
    QueryResult nested = ExecuteQuery(deep);
    EXPECT_TRUE(nested.failed);
    EXPECT_LT(TakeMessages().size(), 10u);

    // A word is no printf format: a key with % is looked up as written.
    parameters.Set("%s%s%n", "qareas");
    EXPECT_EQ(Run("%s%s%n", WithParameters(&parameters)).Count(), 2);
}

TEST_F(QueryTest, RandomTokenSoupAlwaysEnds) {
    // Queries cut and shuffled from valid pieces: each either runs or fails with messages, never
    // hangs or reads outside its text.
    const char* pieces[] = {"Filter(",
                            "Select(",
                            "Sort(",
                            "Group(",
                            "Union(",
                            "Unite(",
                            "AddRecord(",
                            "Field(",
                            "First(",
                            "Query(",
                            "Debug(",
                            "GetDay(",
                            "InnerJoin(",
                            "LeftJoin(",
                            "AddRPNField(",
                            "NameFields(",
                            "Cast(",
                            "qitems",
                            "qareas",
                            "code",
                            "name",
                            "area",
                            "price",
                            ",",
                            ")",
                            "(",
                            "=",
                            "<>",
                            "NOT",
                            "IN",
                            "ASC",
                            "DESC",
                            "1",
                            "0",
                            "1/2/2020",
                            "0x1F",
                            "\"",
                            "\"text\"",
                            "translate(\"a\")",
                            "T",
                            "x",
                            "ADD",
                            "LOCATE",
                            "name:40",
                            "==",
                            " "};
    std::mt19937 random(12345);
    PtrArray<Table> list;
    list.Append(items_.get());
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 24);
        for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
        QueryResult result = ExecuteQuery(text, QueryInputsOfList(&list));
        if (result.failed) {
            EXPECT_FALSE(TakeMessages().empty()) << text;
        }
        ClearBufferedMessages();
    }
    EXPECT_EQ(items_->Count(), 5);
}

TEST_F(QueryTest, UpdateModesByName) {
    EXPECT_EQ(UpdateModeByName("insert_update"), UpdateMode::InsertUpdate);
    EXPECT_EQ(UpdateModeByName("REPLACE"), UpdateMode::Replace);
    EXPECT_EQ(UpdateModeByName("Delete"), UpdateMode::Delete);
    EXPECT_EQ(UpdateModeByName("UPSERT"), std::nullopt);
}

}  // namespace

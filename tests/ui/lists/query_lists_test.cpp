// Lists filled by a query and by a table's names.
#include "ui/lists/query_lists.h"

#include "../../data/query/query_fixture.h"
#include "../components/component_fixture.h"
#include "data/catalogue/parameter_records.h"
#include "support/site_tables.h"
#include "ui/components/list_box.h"

namespace {

using Strings = std::vector<std::string>;

struct Row {
    std::string text;
    int code;
    int colour;
    bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << '{' << row.text << ", " << row.code << ", " << row.colour << '}';
}

std::vector<Row> Rows(const ListBox& list) {
    std::vector<Row> rows;
    for (const ListBoxItem& item : list.Items())
        rows.push_back({item.text, item.code, item.flags & kItemColourMask});
    return rows;
}

class QueryListsTest : public ComponentFixture {
  protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        ClearBufferedMessages();
        window_.Init(2, 2, 60, 40, "lists");
        window_.show(false);
        list_.Init(&window_, 0, 0, 50, 30, "", 1);
        areas_ = MakeTable(
            "lareas", {{"code", 'N', true, 4, 0}, {"name", 'C', false, 10, 0}, {"deleted", 'L', false, 1, 0}},
            {{"1", "terrace", "0"}, {"2", "bar", "1"}, {"3", "hall", "0"}});
        tables_.Of<ParamRecord>();
    }
    void TearDown() override { ClearBufferedMessages(); }

    Window window_;
    ListBox list_;
    std::unique_ptr<Table> areas_;
    SiteTables tables_;
};

TEST_F(QueryListsTest, AQueryFillsTheListOnlyWhenItRanWithoutError) {
    EXPECT_TRUE(QueryFillList(list_, "Select(Filter(lareas,code,>,1),code,name)"));
    EXPECT_EQ(Rows(list_), (std::vector<Row>{{"bar", 2, 0}, {"hall", 3, 0}}));

    // A failing query shows no partial answer: the list keeps what it had.
    EXPECT_FALSE(QueryFillList(list_, "Select(Filter(nosuchtable,code,>,1),code,name)"));
    EXPECT_FALSE(TakeMessages().empty());
    EXPECT_EQ(Rows(list_), (std::vector<Row>{{"bar", 2, 0}, {"hall", 3, 0}}));
}

TEST_F(QueryListsTest, NamesAreSortedAndDeletedEntriesShownOnlyWhenAllowed) {
    FillListByName(list_, *areas_, "name", true);  // "GSFANU" off: deleted ones hidden
    EXPECT_EQ(Rows(list_), (std::vector<Row>{{"hall", 3, 0}, {"terrace", 1, 0}}));

    ParamRecord on;
    CopyText(on.tipo, "GSFANU");
    on.valor = 1;
    tables_.Put(on);
    FillListByName(list_, *areas_, "name", false);
    EXPECT_EQ(Rows(list_), (std::vector<Row>{{"hall", 3, 0}, {"terrace", 1, 0}}));

    ASSERT_EQ(list_.SetSelected(1), 0);
    FillListByName(list_, *areas_, "name", true);
    EXPECT_EQ(Rows(list_), (std::vector<Row>{{"bar", 2, 129}, {"hall", 3, 0}, {"terrace", 1, 0}}));
    EXPECT_EQ(list_.SelectedCode(), 1);  // the selection survives the colouring
    EXPECT_EQ(TakeMessages(), Strings{});
}

}  // namespace

// Lists filled by a query and by a table's names.
#include "ui/lists/query_lists.h"

#include "../../data/query/query_fixture.h"
#include "data/catalogue/parameter_records.h"
#include "list_fixture.h"
#include "support/site_tables.h"
#include "ui/components/list_box.h"

namespace {

using Strings = std::vector<std::string>;

class QueryListsTest : public ListFixture {
  protected:
    void SetUp() override {
        ListFixture::SetUp();
        areas_ = MakeTable(
            "lareas", {{"code", 'N', true, 4, 0}, {"name", 'C', false, 10, 0}, {"deleted", 'L', false, 1, 0}},
            {{"1", "terrace", "0"}, {"2", "bar", "1"}, {"3", "hall", "0"}});
        tables_.Of<ParamRecord>();
    }
    void TearDown() override { ClearBufferedMessages(); }

    std::unique_ptr<Table> areas_;
    SiteTables tables_;
};

TEST_F(QueryListsTest, AQueryFillsTheListOnlyWhenItRanWithoutError) {
    EXPECT_TRUE(QueryFillList(list_, "Select(Filter(lareas,code,>,1),code,name)"));
    EXPECT_EQ(Rows(list_), (std::vector<ListRow>{{"bar", 2, 0}, {"hall", 3, 0}}));

    // A failing query shows no partial answer: the list keeps what it had.
    EXPECT_FALSE(QueryFillList(list_, "Select(Filter(nosuchtable,code,>,1),code,name)"));
    EXPECT_FALSE(TakeMessages().empty());
    EXPECT_EQ(Rows(list_), (std::vector<ListRow>{{"bar", 2, 0}, {"hall", 3, 0}}));
}

TEST_F(QueryListsTest, NamesAreSortedAndDeletedEntriesShownOnlyWhenAllowed) {
    FillListByName(list_, *areas_, "name", true);  // "GSFANU" off: deleted ones hidden
    EXPECT_EQ(Rows(list_), (std::vector<ListRow>{{"hall", 3, 0}, {"terrace", 1, 0}}));

    ParamRecord on;
    CopyText(on.tipo, "GSFANU");
    on.valor = 1;
    tables_.Put(on);
    FillListByName(list_, *areas_, "name", false);
    EXPECT_EQ(Rows(list_), (std::vector<ListRow>{{"hall", 3, 0}, {"terrace", 1, 0}}));

    ASSERT_EQ(list_.SetSelected(1), 0);
    FillListByName(list_, *areas_, "name", true);
    EXPECT_EQ(Rows(list_), (std::vector<ListRow>{{"bar", 2, 129}, {"hall", 3, 0}, {"terrace", 1, 0}}));
    EXPECT_EQ(list_.SelectedCode(), 1);  // the selection survives the colouring
    EXPECT_EQ(TakeMessages(), Strings{});
}

}  // namespace

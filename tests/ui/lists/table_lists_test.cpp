// Lists and memos filled from tables: para_lista, query responses, file lines and marked records.
#include "ui/lists/table_lists.h"

#include "../../data/query/query_fixture.h"
#include "data/files/line_format.h"
#include "foundation/format/money.h"
#include "list_fixture.h"
#include "ui/components/list_box.h"
#include "ui/components/memo.h"

namespace {

using Strings = std::vector<std::string>;

// Fills lists and memos from small tables in memory and compares the result row by row. The
// fixture's table of dishes feeds para_lista, ShowInMemo and TakeMarked, while the query-response
// tests build tables of their own. A row is compared as text, item code and colour, so a change in
// any of the three fails. Messages collect until TakeMessages fetches them, which lets a test
// check the refusals of several calls at once.
class TableListsTest : public ListFixture {
  protected:
    void SetUp() override {
        ListFixture::SetUp();
        // The values serve the edge cases: tag holds leading zeros, a plain digit and a letter,
        // and the last two records share a day for the filter.
        dishes_ = MakeTable("ldishes",
                            {{"code", 'N', true, 6, 0},
                             {"name", 'C', false, 12, 0},
                             {"price", 'N', false, 8, 2},
                             {"tag", 'C', false, 4, 0},
                             {"day", 'D', false, 10, 0}},
                            {{"7", "soup", "2.5", "0012", "43464"},
                             {"8", "steak", "14.75", "3", "43495"},
                             {"9", "cake", "4", "x", "43495"}});
    }
    void TearDown() override { ClearBufferedMessages(); }

    std::unique_ptr<Table> dishes_;
};

TEST_F(TableListsTest, ParaListaJoinsColumnsAndScalesCodes) {
    // Each code is multiplied by 10 and raised by 3, so 7 becomes 73. The text ends in a blank
    // because the empty day column is still joined on, whereas nosuch adds nothing.
    para_lista(*dishes_, list_, "NAME,price,day,nosuch", "code", 10, 3);
    // Exact or case-blind names, fixed decimals, an empty column for a date, unknown names skipped.
    EXPECT_EQ(Rows(list_),
              (std::vector<ListRow>{{"soup 2.50 ", 73, 0}, {"steak 14.75 ", 83, 0}, {"cake 4.00 ", 93, 0}}));

    // A text code is read as decimal digits; without a code field the items are numbered from 0.
    para_lista(*dishes_, list_, "code", "tag", 1, 0);
    // Tag 0012 gives 12 and not the octal 10, and x, which has no digits, gives 0.
    EXPECT_EQ(Rows(list_), (std::vector<ListRow>{{"7", 12, 0}, {"8", 3, 0}, {"9", 0, 0}}));
    para_lista(*dishes_, list_, "name", "", 2, 100);
    // Row number times 2 plus 100: the third row has 2 * 2 + 100 = 104.
    EXPECT_EQ(Rows(list_), (std::vector<ListRow>{{"soup", 100, 0}, {"steak", 102, 0}, {"cake", 104, 0}}));
    EXPECT_EQ(TakeMessages(), Strings{});
}

TEST_F(TableListsTest, ParaListaListsOnlyMatchingRecordsAndKeepsTheSelection) {
    para_lista(*dishes_, list_, "name", "code", 1, 0);
    ASSERT_EQ(list_.SetSelected(9), 0);
    const FieldCondition conditions[] = {{"day", FieldValue(43495)}};
    para_lista(*dishes_, list_, "name", "code", 1, 0, conditions);
    EXPECT_EQ(Rows(list_), (std::vector<ListRow>{{"steak", 8, 0}, {"cake", 9, 0}}));
    // Cake has moved from the third row to the second, so a selection kept by position would be
    // lost here.
    EXPECT_EQ(list_.SelectedCode(), 9);  // found again by its code
}

TEST_F(TableListsTest, ParaListaRefusesCalculatedFields) {
    const Table priced = AddRPNField(*dishes_, "double", "price,2,MUL");
    // Needed first, since para_lista skips unknown names silently and would not refuse a field
    // that was never added.
    ASSERT_TRUE(priced.FindField("double"));
    list_.AddItem("old", 1, 0);
    para_lista(priced, list_, "name,double", "code", 1, 0);
    // The refusal covers the whole call: name alone could be listed, yet nothing is, and the old
    // row is gone too.
    EXPECT_EQ(list_.Count(), 0);
    para_lista(priced, list_, "name", "double", 1, 0);
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_EQ(TakeMessages(), (Strings{"para_lista doesn't support calculated fields",
                                       "para_lista doesn't support calculated fields"}));
}

TEST_F(TableListsTest, ResponsesGiveCodeTextAndColour) {
    const auto two = MakeTable("lresp2", {{"code", 'N', true, 4, 0}, {"label", 'C', false, 8, 0}},
                               {{"1", "hall"}, {"2", "terrace"}});
    FillList(*two, list_);
    EXPECT_EQ(Rows(list_), (std::vector<ListRow>{{"hall", 1, 0}, {"terrace", 2, 0}}));

    const auto coloured = MakeTable(
        "lresp3", {{"code", 'C', true, 4, 0}, {"label", 'C', false, 8, 0}, {"colour", 'N', false, 3, 0}},
        {{"0x10", "red", "5"}});
    FillListFromResponse(*coloured, list_, true, false);  // appended to what is there
    // 0x10 is read as hexadecimal 16 here, unlike the text codes of para_lista, which are decimal.
    EXPECT_EQ(Rows(list_), (std::vector<ListRow>{{"hall", 1, 0}, {"terrace", 2, 0}, {"red", 16, 5}}));

    // More columns are joined by tabs, money in the money format; the colour column is the last.
    const auto wide = MakeTable("lresp4",
                                {{"code", 'E', true, 4, 0},
                                 {"name", 'C', false, 8, 0},
                                 {"price", 'M', false, 8, 2},
                                 {"qty", 'N', false, 4, 0},
                                 {"colour", 'N', false, 3, 0}},
                                {{"4", "wine", "14.75", "2", "9"}});
    FillListFromResponse(*wide, list_, true, true);
    EXPECT_EQ(Rows(list_),
              (std::vector<ListRow>{{"wine\t" + std::string(FormatMoney(14.75).View()) + "\t2", 4, 9}}));
    FillList(*wide, list_);
    EXPECT_EQ(list_.Items()[0].flags & kItemColourMask, 0);
    EXPECT_EQ(TakeMessages(), Strings{});
}

TEST_F(TableListsTest, ResponsesWithAnotherFirstFieldListNothing) {
    const auto dated =
        MakeTable("lrespd", {{"day", 'D', true, 10, 0}, {"label", 'C', false, 8, 0}}, {{"43464", "first"}});
    // A row left from before shows that the refusal empties the list instead of keeping old
    // content.
    list_.AddItem("old", 1, 0);
    FillList(*dated, list_);
    EXPECT_EQ(list_.Count(), 0);
    FillList(Table(), list_);  // no field at all
    EXPECT_EQ(TakeMessages(),
              (Strings{"Invalid field type in query response.", "Invalid field type in query response."}));
}

TEST_F(TableListsTest, MemoShowsTheFileLinesOfEveryRecord) {
    Memo memo(&window_, 0, 0, 50, 20, "", 2);
    ShowInMemo(*dishes_, memo);
    const LineFormat format(dishes_->Definition());
    Memo expected;
    String lines;
    for (const RecordRef& record : dishes_->Records()) format.AppendLine(record.Bytes(), lines);
    // Passed through a memo as well, so that both sides undergo whatever SetText does to the text.
    expected.SetText(lines.Data());
    EXPECT_EQ(memo.GetText(), expected.GetText());
    // Guards against two empty texts comparing equal.
    EXPECT_NE(memo.GetText().find("steak"), std::string::npos);

    ShowInMemo(Table(dishes_->SharedDefinition()), memo);
    EXPECT_EQ(memo.GetText(), "");
}

TEST_F(TableListsTest, TakeMarkedKeepsTheMarkedRecordsShared) {
    list_.MakeCheckList(nullptr);
    para_lista(*dishes_, list_, "name", "code", 1, 0);
    // SetMark goes by row, not by code: rows 0 and 2 hold codes 7 and 9.
    list_.SetMark(0, true);
    list_.SetMark(2, true);
    const Table marked = TakeMarked(list_, *dishes_);
    EXPECT_EQ(Column(marked, 1), (Strings{"soup", "cake"}));
    EXPECT_EQ(marked.RecordAt(1), dishes_->RecordAt(2));  // the same stored record
    EXPECT_NE(marked.Find({9}), nullptr);                 // still found by key

    list_.SetAllMarks(false);
    EXPECT_TRUE(TakeMarked(list_, *dishes_).IsEmpty());
}

}  // namespace

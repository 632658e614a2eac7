// Tables shown as list columns, search matches in a memo, and a query's result as text.
#include "ui/lists/table_display.h"

#include <string>
#include <vector>

#include "../../data/query/query_fixture.h"
#include "list_fixture.h"
#include "ui/components/memo.h"

namespace {

// Appends a record of these field texts.
void AddRow(Table& table, const std::vector<std::string>& texts) {
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()), 0);
    for (size_t i = 0; i < texts.size(); ++i)
        table.SetFieldAs(record.data(), static_cast<int>(i), FieldValue(texts[i].c_str()));
    ASSERT_EQ(table.Insert(record.data()), EditResult::Done);
}

class TableDisplayTest : public ListFixture {
  protected:
    void SetUp() override {
        ListFixture::SetUp();
        memo_.Init(&window_, 0, 31, 50, 8, "", 2);
        dishes_ = MakeTable(
            "tdishes", {{"name", 'C', false, 20, 0}, {"code", 'N', true, 4, 0}, {"price", 'M', false, 5, 2}},
            {{"Bacalhau \x85 Br\xa0s", "7", "9.5"},
             {"Arroz de pato", "3", "12"},
             {"Bacalhau com natas", "12", "10.25"},
             {"Pato assado", "15", "11"}});
    }
    void TearDown() override { ClearBufferedMessages(); }

    std::vector<std::string> MemoLines() const {
        std::vector<std::string> lines;
        std::string rest = memo_.GetText();
        // The memo keeps each CR as a line end.
        for (size_t end; (end = rest.find('\n')) != std::string::npos; rest.erase(0, end + 1))
            lines.push_back(rest.substr(0, end));
        EXPECT_EQ(rest, "");  // every match ends a line
        return lines;
    }

    Memo memo_;
    std::unique_ptr<Table> dishes_;
};

TEST_F(TableDisplayTest, ATableIsShownAsColumnsUnderItsFieldNames) {
    list_.AddItem("left over", 1, 0);
    DisplayTableInList(list_, *dishes_);

    EXPECT_STREQ(list_.caption, "name\tcode\tprice\t");
    // Text at its start column, left-aligned; numbers right-aligned 3 pixels before the end of
    // width plus decimals.
    ASSERT_EQ(list_.TabCount(), 3);
    EXPECT_EQ(list_.Tab(0), 0);
    EXPECT_EQ(list_.Tab(1), (120 + 24 - 3) | 0x20000);
    EXPECT_EQ(list_.Tab(2), (144 + 42 - 3) | 0x20000);

    const std::vector<ListRow> rows = Rows(list_);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].text, "Arroz de pato\t3\t12\t");  // in key order
    EXPECT_EQ(rows[1].text, "Bacalhau \x85 Br\xa0s\t7\t9.5\t");
}

TEST_F(TableDisplayTest, OnlyTheFirstRecordsOfALargeTableAreListed) {
    auto big = MakeTable("tbig", {{"n", 'N', true, 6, 0}}, {});
    for (int i = 0; i < kDisplayedRecords + 5; ++i) AddRow(*big, {std::to_string(i)});
    DisplayTableInList(list_, *big);
    const std::vector<ListRow> rows = Rows(list_);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kDisplayedRecords));
    EXPECT_EQ(rows.back().text, std::to_string(kDisplayedRecords - 1) + "\t");
}

TEST_F(TableDisplayTest, SearchTextIsNormalisedToPlainUpperCaseWords) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"bacalhau, br\xa0s", "BACALHAU BRAS"},
        {"  pato   assado  ", " PATO ASSADO"},  // a leading blank stays; it splits off no word
        {"n.\xa7 5 - caf\x82!", "NO 5 CAFE"},
        {",,,", ""},
    };
    for (const auto& [text, normal] : cases) EXPECT_EQ(NormaliseSearchText(text).View(), normal) << text;
}

TEST_F(TableDisplayTest, SearchMatchesHoldEveryWordAndFrameEachOne) {
    ShowSearchMatches(memo_, *dishes_, "bras bacalhau");
    EXPECT_EQ(MemoLines(), (std::vector<std::string>{"\x0e"
                                                     "Bacalhau\x15 \x85 \x0e"
                                                     "Br\xa0s\x15"}));

    // Word order does not matter, and a word may be found inside another.
    ShowSearchMatches(memo_, *dishes_, "PATO");
    EXPECT_EQ(MemoLines(), (std::vector<std::string>{"Arroz de \x0epato\x15", "\x0ePato\x15 assado"}));

    ShowSearchMatches(memo_, *dishes_, "bacalhau pato");
    EXPECT_EQ(MemoLines(), std::vector<std::string>{});

    // A table that does not start with a text field leaves the memo as it was.
    auto codes =
        MakeTable("tcodes", {{"code", 'N', true, 4, 0}, {"name", 'C', false, 10, 0}}, {{"1", "pato"}});
    memo_.SetText("kept");
    ShowSearchMatches(memo_, *codes, "pato");
    EXPECT_EQ(memo_.GetText(), "kept");
}

TEST_F(TableDisplayTest, AtMostFiftyMatchesAreListed) {
    auto many = MakeTable("tmany", {{"name", 'C', false, 10, 0}, {"n", 'N', true, 4, 0}}, {});
    for (int i = 0; i < kSearchMatches + 10; ++i)
        AddRow(*many, {"item " + std::to_string(i), std::to_string(i)});
    ShowSearchMatches(memo_, *many, "item");
    EXPECT_EQ(MemoLines().size(), static_cast<size_t>(kSearchMatches));
}

TEST_F(TableDisplayTest, AQueryIsShownAsRightAlignedColumns) {
    ShowQueryAsText(memo_, "Select(Filter(tdishes,code,<,10),code,price)");
    // code in 4 characters, price in 5 + 2, the records following one another.
    EXPECT_EQ(memo_.GetText(), "   3     12   7    9.5");
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
}

}  // namespace

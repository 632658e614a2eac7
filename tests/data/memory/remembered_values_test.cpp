#include "data/memory/remembered_values.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/tables/table.h"
#include "support/temp_folder.h"

namespace {

// Runs in a fresh working folder with "files/data", the store and rankings emptied and enabled.
class RememberedValuesTest : public testing::Test {
  protected:
    void SetUp() override {
        getcwd(previous_, sizeof previous_);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("files", 0777);
        mkdir("files/data", 0777);
        SetRememberedValuesEnabled(true);
        RememberedValues().Clear();
        RememberedValues().ClearChanged();
        UsageRankings().Clear();
        UsageRankings().ClearChanged();
    }
    void TearDown() override {
        SetRememberedValuesEnabled(true);
        SetKnowledgeBroadcaster(nullptr);
        RememberedValues().Clear();
        UsageRankings().Clear();
        ASSERT_EQ(chdir(previous_), 0);
    }

    TempFolder folder_;
    char previous_[4096] = {};
};

TEST_F(RememberedValuesTest, FormattedKeysHoldIntsAndDoubles) {
    RememberInt(false, -42, "opt%d.%s", 3, "mesa");
    RememberDouble(false, 12.5, "price%d", 7);
    EXPECT_EQ(RecallInt("opt%d.%s", 3, "mesa"), -42);
    EXPECT_EQ(RecallDouble("price%d", 7), 12.5);
    EXPECT_EQ(RecallInt("missing"), 0);
    // A 4-byte value read as a double is widened with zeros, never read past its end.
    RememberInt(false, 1, "small");
    double widened = RecallDouble("small");
    EXPECT_EQ(std::memcmp(&widened, "\x01\0\0\0\0\0\0\0", 8), 0);
}

TEST_F(RememberedValuesTest, BroadcastChangesReachTheFileAndComeBack) {
    int sent = 0;
    SetKnowledgeBroadcaster([&](const String&) { ++sent; });
    RememberInt(true, 5, "last_table");
    RankChoice(12, 3001);
    SaveRememberedValues();
    EXPECT_EQ(sent, 1);
    EXPECT_TRUE(TempFolder::Exists(folder_ / "files/data/orvtsckb.000"));
    EXPECT_EQ(TempFolder::Read(folder_ / "files/data/orvtrank.000").size(), 4u + 88u);

    RememberInt(false, 9, "last_table");  // memory only
    LoadRememberedValues();
    EXPECT_EQ(RecallInt("last_table"), 5);
    EXPECT_EQ(RankedItems(12, 4), (std::vector<int32_t>{3001}));
}

TEST_F(RememberedValuesTest, FailedSaveKeepsTheChangeForTheNextSave) {
    RememberInt(true, 5, "k");
    RankChoice(1, 2);
    rmdir("files/data");
    SaveRememberedValues();
    EXPECT_TRUE(RememberedValues().IsChanged());
    EXPECT_TRUE(UsageRankings().IsChanged());
    mkdir("files/data", 0777);
    SaveRememberedValues();
    EXPECT_FALSE(RememberedValues().IsChanged());
    EXPECT_FALSE(UsageRankings().IsChanged());
}

TEST_F(RememberedValuesTest, DisabledStoreRemembersRecallsAndSavesNothing) {
    RememberInt(true, 5, "k");
    RankChoice(1, 2);
    SetRememberedValuesEnabled(false);
    EXPECT_EQ(RecallInt("k"), 0);
    RememberInt(true, 6, "other");
    RankChoice(1, 3);
    SaveRememberedValues();
    EXPECT_FALSE(TempFolder::Exists(folder_ / "files/data/orvtsckb.000"));
    EXPECT_FALSE(TempFolder::Exists(folder_ / "files/data/orvtrank.000"));
    SetRememberedValuesEnabled(true);
    EXPECT_EQ(RecallInt("other"), 0);
    EXPECT_EQ(RankedItems(1, 5), (std::vector<int32_t>{2}));
}

TEST_F(RememberedValuesTest, SuggestionsSkipItemsThatAreNoProduct) {
    RankChoice(1, 10);
    RankChoice(1, 20);
    EXPECT_TRUE(RankedSuggestions(1, 60).empty());  // no product table, no products
    std::vector<FieldDef> fields(1);
    fields[0].SetName("codigo");
    fields[0].type = FieldType::Number;
    fields[0].primary_key = true;
    fields[0].size = 6;
    fields[0].DeriveMemoryType();
    Table products(TableDef("orvtmart", std::move(fields)));
    int32_t code = 10;
    ASSERT_EQ(products.Insert(&code), EditResult::Done);
    products.Register();
    std::vector<RankedSuggestion> suggestions = RankedSuggestions(1, 60);
    ASSERT_EQ(suggestions.size(), 1u);
    EXPECT_EQ(suggestions[0].item, 10);
    EXPECT_EQ(suggestions[0].share, 60);
}

TEST_F(RememberedValuesTest, ReceivedMessagesAreAppliedOrDropped) {
    EXPECT_TRUE(ReceiveKnowledgeMessage(KnowledgeBase::ChangeMessage("k", "\x07\0\0\0").View()));
    EXPECT_EQ(RecallInt("k"), 7);
    EXPECT_FALSE(ReceiveKnowledgeMessage("\x28"));
    RankingRecord record;
    record.context = 5;
    record.count = 1;
    record.entries[0] = {8, 100000};
    EXPECT_TRUE(ReceiveRankingMessage(UsageRanking::RecordMessage(record).View()));
    EXPECT_EQ(RankedItems(5, 1), (std::vector<int32_t>{8}));
}

}  // namespace

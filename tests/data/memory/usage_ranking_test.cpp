#include "data/memory/usage_ranking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

bool AnyItem(int32_t) { return true; }

TEST(UsageRanking, NewItemScoresThenDecaysAndGrows) {
    UsageRanking ranking;
    ranking.Choose(7, 100);
    ASSERT_NE(ranking.Find(7), nullptr);
    EXPECT_EQ(ranking.Find(7)->entries[0].score, 15625);
    ranking.Choose(7, 100);
    // 15625 decays to 15380, then 1000000 - (984620 * 252) / 256.
    EXPECT_EQ(ranking.Find(7)->entries[0].score, 30765);
    EXPECT_TRUE(ranking.IsChanged());
}

TEST(UsageRanking, ChosenItemRisesAndAFullRecordDropsItsLowest) {
    UsageRanking ranking;
    for (int item = 1; item <= 10; ++item) ranking.Choose(1, item);
    EXPECT_EQ(ranking.Find(1)->count, 10);
    EXPECT_EQ(ranking.Items(1, 3), (std::vector<int32_t>{10, 9, 8}));
    ranking.Choose(1, 3);
    EXPECT_EQ(ranking.Items(1, 1), (std::vector<int32_t>{3}));
    ranking.Choose(1, 11);  // item 1 has the lowest score and goes
    std::vector<int32_t> items = ranking.Items(1, 20);
    EXPECT_EQ(items.size(), 10u);
    EXPECT_EQ(std::count(items.begin(), items.end(), 1), 0);
    EXPECT_EQ(items[1], 11);
    EXPECT_TRUE(ranking.Items(2, 5).empty());
}

TEST(UsageRanking, SuggestionsShareTheTotalByScore) {
    UsageRanking ranking;
    EXPECT_TRUE(ranking.Suggestions(1, 100, AnyItem).empty());
    ranking.Choose(1, 5);
    auto one = ranking.Suggestions(1, 100, AnyItem);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].share, 100);

    // Equal scores: restored through a record message, since choices never give two equal.
    RankingRecord record;
    record.context = 2;
    record.count = 2;
    record.entries[0] = {21, 20000};
    record.entries[1] = {22, 20000};
    ASSERT_TRUE(ranking.ApplyRecordMessage(UsageRanking::RecordMessage(record).View()));
    auto two = ranking.Suggestions(2, 100, AnyItem);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].share, 50);
    EXPECT_EQ(two[1].share, 50);

    for (int item = 1; item <= 6; ++item) ranking.Choose(3, item);
    auto some = ranking.Suggestions(3, 101, [](int32_t item) { return item != 6; });
    ASSERT_EQ(some.size(), 4u);
    EXPECT_EQ(some[0].item, 5);
    int sum = 0;
    for (const RankedSuggestion& s : some) {
        sum += s.share;
        EXPECT_GE(s.share, 5);
    }
    EXPECT_EQ(sum, 101);
}

TEST(UsageRanking, ItemNotChosenFor32ChoicesIsNoLongerSuggested) {
    UsageRanking ranking;
    ranking.Choose(1, 50);
    for (int i = 0; i < 31; ++i) ranking.Choose(1, 60);
    auto still = ranking.Suggestions(1, 100, AnyItem);
    EXPECT_EQ(still.size(), 2u);
    ranking.Choose(1, 60);
    auto after = ranking.Suggestions(1, 100, AnyItem);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].item, 60);
}

TEST(UsageRanking, FileImageRoundTripsAndDamagedImagesLeaveNothing) {
    UsageRanking ranking;
    ranking.Choose(9, 1);
    ranking.Choose(3, 2);
    ranking.Choose(3, 4);
    String image = ranking.FileImage();
    EXPECT_EQ(image.Length(), 4 + 2 * 88);
    UsageRanking copy;
    ASSERT_TRUE(copy.LoadImage(image.View()));
    EXPECT_EQ(copy.Items(3, 5), (std::vector<int32_t>{4, 2}));
    EXPECT_EQ(copy.FileImage(), image);

    std::string bytes(image.View());
    std::string big_count = bytes;
    big_count[0] = 3;
    std::string big_n = bytes;
    big_n[4 + 4] = 11;
    for (const std::string& damaged : {big_count, big_n, bytes.substr(0, 3)}) {
        UsageRanking loaded;
        loaded.Choose(1, 1);
        EXPECT_FALSE(loaded.LoadImage(damaged));
        EXPECT_EQ(loaded.Count(), 0);
    }
}

TEST(UsageRanking, RecordMessagesReplaceAndAreChecked) {
    UsageRanking ranking;
    ranking.Choose(4, 1);
    ranking.ClearChanged();
    RankingRecord record;
    record.context = 4;
    record.count = 1;
    record.entries[0] = {77, 500000};
    String message = UsageRanking::RecordMessage(record);
    ASSERT_EQ(message.Length(), 89);
    EXPECT_EQ(message.Byte(0), 41);
    EXPECT_TRUE(ranking.ApplyRecordMessage(message.View()));
    EXPECT_EQ(ranking.Items(4, 10), (std::vector<int32_t>{77}));
    EXPECT_TRUE(ranking.IsChanged());

    std::string bad(message.View());
    bad[5] = 11;
    EXPECT_FALSE(ranking.ApplyRecordMessage(bad));
    EXPECT_FALSE(ranking.ApplyRecordMessage(std::string(message.View()).substr(0, 88)));
    EXPECT_EQ(ranking.Items(4, 10), (std::vector<int32_t>{77}));
}

}  // namespace

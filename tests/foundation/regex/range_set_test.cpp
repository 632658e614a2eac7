/*
 * Checks the number sets that RangeSet parses from comma-separated items of one to four numbers:
 * first, last, step and run length. Each test parses a text, then compares the walk by First and
 * Next, the counts or the lookups with members worked out by hand.
 */
#include "foundation/regex/range_set.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The set comes by non-const reference because First and Next move a position kept in it. A
// negative value ends the walk.
std::vector<int> Members(RangeSet& set) {
    std::vector<int> members;
    for (int v = set.First(); v >= 0; v = set.Next()) members.push_back(v);
    return members;
}

}  // namespace

TEST(RangeSet, ParsesItemsOfUpToFourNumbers) {
    using V = std::vector<int>;
    // In 10:30:10:3 runs of three start at 10, 20 and 30, and the last one is cut at 30. A
    // reversed range or a run length of zero parses, but has no members.
    struct Case {
        const char* text;
        V members;
    } cases[] = {
        {"1,5:7,10:20:5", {1, 5, 6, 7, 10, 15, 20}},
        {"10:30:10:3", {10, 11, 12, 20, 21, 22, 30}},
        {" 3 : 4 , 1", {1, 3, 4}},
        {"1:9:4:2:junk after the fourth number", {1, 2, 5, 6, 9}},
        {"7:5", {}},
        {"4:6:1:0", {}},
    };
    for (const auto& c : cases) {
        RangeSet set;
        ASSERT_TRUE(set.Parse(c.text)) << c.text;
        EXPECT_EQ(Members(set), c.members) << c.text;
        EXPECT_EQ(set.Count(), static_cast<int>(c.members.size())) << c.text;
        EXPECT_EQ(set.MaxMember(), c.members.empty() ? 0 : c.members.back()) << c.text;
        for (int v : c.members) EXPECT_TRUE(set.Contains(v)) << c.text << " " << v;
    }
    RangeSet empty;
    EXPECT_TRUE(empty.Parse(nullptr));
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(RangeSet, SyntaxErrorsKeepTheRangesBefore) {
    // The item at fault is dropped whole: 1,2;3 keeps only the range for 1, although 2 stands
    // before the semicolon. An empty text is an error, unlike a null pointer.
    struct Case {
        const char* text;
        int ranges_kept;
    } cases[] = {{"3,-1", 1},          {"", 0},  {"1,2;3", 1}, {"5:1:0", 0}, {"1:x", 0},
                 {"1,99999999999", 1}, {"2,", 1}};
    for (auto c : cases) {
        RangeSet set;
        EXPECT_FALSE(set.Parse(c.text)) << c.text;
        EXPECT_EQ(static_cast<int>(set.Ranges().size()), c.ranges_kept) << c.text;
    }
    RangeSet set;
    EXPECT_FALSE(set.Parse("3,-1"));
    EXPECT_TRUE(set.Contains(3));
}

TEST(RangeSet, CountsOverlapsOnceAndWalks) {
    RangeSet set;
    ASSERT_TRUE(set.Parse("1:5,5:10"));
    EXPECT_EQ(set.Count(), 10);
    EXPECT_EQ(set.Nth(0), set.First());
    EXPECT_EQ(set.Nth(9), 10);
    EXPECT_EQ(set.Nth(10), -1);
    for (int i = 0; i < 10; ++i) set.Next();
    EXPECT_EQ(set.Next(), -1);
    EXPECT_EQ(set.Next(), -1);
    EXPECT_EQ(set.First(), 1);

    // The seven runs 0-4, 3-7 and so on up to 18-20 add up to 33 numbers, of which 21 are
    // different.
    RangeSet wide;
    ASSERT_TRUE(wide.Parse("0:20:3:5"));  // runs longer than the step overlap the next run
    EXPECT_EQ(wide.Count(), 21);
}

TEST(RangeSet, FirstCommonMember) {
    RangeSet a, b, none;
    ASSERT_TRUE(a.Parse("1:100"));
    ASSERT_TRUE(b.Parse("50,7,200"));
    ASSERT_TRUE(none.Parse("300:400"));
    EXPECT_EQ(a.FirstCommon(b), 7);
    EXPECT_EQ(b.FirstCommon(a), 7);
    EXPECT_EQ(a.FirstCommon(none), 0);
}

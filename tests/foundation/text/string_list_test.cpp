/*
 * Pins how StringList cuts text into parts, joins them again and edits items by index or by value.
 * Items copies a list into plain strings, so one comparison covers both the number and the order
 * of the parts. The editing test is one running sequence, in which later checks depend on the
 * edits before them.
 */
#include "foundation/text/string_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::string> Items(const StringList& list) {
    std::vector<std::string> items;
    for (const String& s : list) items.emplace_back(s.View());
    return items;
}

}  // namespace

TEST(StringList, SplitKeepsOrDropsTrailingParts) {
    using V = std::vector<std::string>;
    // A limit of 0 drops empty parts at the end, -1 keeps them, and a positive limit leaves the
    // uncut rest in the last part: "a,b,," with 2 gives "a" and "b,,". Empty text still gives one
    // empty part.
    struct Case {
        const char* text;
        const char* separator;
        int max_parts;
        V expected;
    } cases[] = {
        {"a,b,,", ",", 0, {"a", "b"}},
        {"a,b,,", ",", 2, {"a", "b,,"}},
        {",,", ",", 0, {}},
        {"", ",", 0, {""}},
        {"abc", "", 0, {"abc"}},
        {"a::b::c", "::", 0, {"a", "b", "c"}},
        {"a,b", ",", -1, {"a", "b"}},
        {"a,,", ",", -1, {"a", "", ""}},
        {"a,b,c", ",", 1, {"a,b,c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Items(StringList::Split(c.text, c.separator, c.max_parts)), c.expected) << c.text;
    // A NUL byte ends the search for separators.
    EXPECT_EQ(Items(StringList::Split(std::string_view("a\0,b", 4), ",")), V({std::string("a\0,b", 4)}));
}

TEST(StringList, SplitLinesAndJoin) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Items(StringList::SplitLines("a\r\nb\n")), V({"a", "b"}));
    EXPECT_EQ(Items(StringList::SplitLines("\n\n")), V({"", ""}));
    // A lone CR does not end a line.
    EXPECT_EQ(Items(StringList::SplitLines("x\r")), V({"x\r"}));
    EXPECT_EQ(Items(StringList::SplitLines("")), V());
    StringList list{"a", "b"};
    // The separator follows the last item too.
    EXPECT_EQ(list.Join(","), "a,b,");
    EXPECT_EQ(list.JoinLines(true), "a\r\nb\r\n");
}

TEST(StringList, EditingByIndexAndValue) {
    StringList list;
    list.Add("x=1");
    list.Add(" k = 2");
    // An index beyond either end is moved to that end.
    list.InsertAt(99, "last");
    list.InsertAt(-5, "first");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"first", "x=1", " k = 2", "last"}));
    // The name is matched without the spaces around it, while the value keeps its own.
    EXPECT_EQ(list.Value("k"), " 2");
    EXPECT_EQ(list.Value("first"), "");
    EXPECT_EQ(list.Value("K"), "");
    EXPECT_EQ(list.IndexOf("last"), 3);
    EXPECT_FALSE(list.RemoveAt(4));
    EXPECT_TRUE(list.Remove("first"));
    EXPECT_FALSE(list.Remove("first"));
    list.Set(7, "ignored");
    list.Set(0, "x=3");
    EXPECT_EQ(list.Get(0), "x=3");
    EXPECT_EQ(list.Get(-1), "");
}

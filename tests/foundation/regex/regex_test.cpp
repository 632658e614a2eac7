/*
 * Checks compiling a pattern with Regex, running it with RegexMatch, and reading groups,
 * expansions and errors from the result. A RegexMatch is built from a Regex and a subject, and a
 * pattern that failed to compile still gives a match object, one that reports no match.
 */
#include "foundation/regex/regex.h"

#include <gtest/gtest.h>

TEST(Regex, GroupsAndExpansion) {
    Regex regex("(a+)(b)?-(\\d+)");
    ASSERT_TRUE(regex.IsValid());
    EXPECT_EQ(regex.CaptureCount(), 3);
    RegexMatch match(regex, "xx aa-42 yy");
    ASSERT_TRUE(match.Matched());
    EXPECT_EQ(match.MatchCount(), 4);
    EXPECT_EQ(match.Group(0), "aa-42");
    EXPECT_EQ(match.GroupStart(1), 3);
    EXPECT_EQ(match.GroupStart(2), -1);  // did not take part
    EXPECT_EQ(match.Expand("x$1y"), "xaay");
    // A group that took no part expands to nothing, a backslash reference works like a dollar one,
    // and a dollar with no number after it stays as written.
    EXPECT_EQ(match.Expand("[$2]\\3$"), "[]42$");
    EXPECT_EQ(match.Expand("$9 $x \\q"), "$9 $x \\q");
    EXPECT_EQ(match.ErrorText(), "");
}

TEST(Regex, ExpansionStopsAtANulInAGroup) {
    Regex regex("k=(.*)", kRegexDotAll);
    // The explicit length of 7 carries the NUL and the two bytes behind it into the subject; a
    // plain literal would end at k=ab.
    RegexMatch match(regex, String(std::string_view("k=ab\0cd", 7)));
    ASSERT_TRUE(match.Matched());
    EXPECT_EQ(match.Group(1).Length(), 5);
    EXPECT_EQ(match.Expand("<$1>"), "<ab>");
}

TEST(Regex, FailuresKeepTheirReasons) {
    Regex broken("a(b");
    EXPECT_FALSE(broken.IsValid());
    EXPECT_FALSE(broken.ErrorMessage().IsEmpty());
    // The missing parenthesis is noticed only at the end of the three-byte pattern, hence offset
    // 3.
    EXPECT_EQ(broken.ErrorOffset(), 3);
    EXPECT_NE(broken.ErrorCode(), 0);
    EXPECT_EQ(broken.CaptureCount(), -1);
    EXPECT_FALSE(broken.GroupNames().has_value());
    RegexMatch on_broken(broken, "ab");
    EXPECT_FALSE(on_broken.Matched());

    Regex regex("^z");
    RegexMatch miss(regex, "abc");
    EXPECT_EQ(miss.MatchCount(), 0);
    EXPECT_EQ(miss.Error(), RegexError::NoMatch);
    EXPECT_EQ(miss.ErrorText(), "No match");

    Regex utf(".", kRegexUtf8);
    // 0xC3 opens a two-byte UTF-8 character that is never completed, so the match fails with an
    // error of its own instead of "No match".
    RegexMatch bad_utf(utf, "\xC3");
    EXPECT_EQ(bad_utf.ErrorText(), "Bad UTF8");
    EXPECT_STREQ(RegexErrorText(RegexError::Unknown), "Unknown PCRE error");
}

TEST(Regex, OptionsAndNamedGroups) {
    EXPECT_TRUE(RegexMatch(Regex("abc", kRegexCaseless), "xABC").Matched());
    EXPECT_FALSE(RegexMatch(Regex("abc"), "xABC").Matched());
    EXPECT_FALSE(RegexMatch(Regex("abc"), "xabc", kRegexAnchored).Matched());
    EXPECT_TRUE(RegexMatch(Regex("^b", kRegexMultiline), "a\nb").Matched());

    Regex named("(?<year>\\d{4})-(?<month>\\d\\d)");
    EXPECT_EQ(named.GroupNumber("month"), 2);
    EXPECT_FALSE(named.GroupNumber("day").has_value());
    auto names = named.GroupNames();
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->Count(), 2);
    // Index 1 is the place after "month" in the table; that the group number of "year" is also 1
    // is a coincidence.
    EXPECT_EQ(names->IndexOf("year"), 1);  // the table is ordered by name
    EXPECT_GT(named.NameEntrySize(), 0);
    ASSERT_NE(named.NameTable(), nullptr);
}

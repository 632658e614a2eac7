#include "foundation/format/text_routines.h"

#include <gtest/gtest.h>

TEST(TextRoutines, BoundedCopiesStayTerminated) {
    char buffer[6];
    CopyBounded(buffer, "abcdefgh", sizeof buffer);
    EXPECT_STREQ(buffer, "abcde");
    CopyBounded(buffer, "ab", sizeof buffer);
    AppendBounded(buffer, "cdefg", sizeof buffer);
    EXPECT_STREQ(buffer, "abcde");
    FormatBounded(buffer, sizeof buffer, "%d", 1234567);
    EXPECT_STREQ(buffer, "12345");
    CopyBounded(buffer, nullptr, sizeof buffer);
    EXPECT_STREQ(buffer, "");
}

TEST(TextRoutines, PredicatesAndInPlaceEdits) {
    EXPECT_TRUE(IsAllDigits(""));
    EXPECT_FALSE(IsAllDigits("12a"));
    EXPECT_TRUE(IsAllAlpha("abC"));
    EXPECT_TRUE(IsBlank(" \t\r"));
    EXPECT_FALSE(IsBlank(" x"));
    char text[] = "  a\tb\x01 c  ";
    Trim(text);
    EXPECT_STREQ(text, "a\tb\x01 c");
    StripControlChars(text);
    EXPECT_STREQ(text, "ab c");
    ReplaceChar(text, ' ', '_');
    EXPECT_STREQ(text, "ab_c");
    ToUpper(text);
    EXPECT_STREQ(text, "AB_C");
    char latin[] = "\xE9z";
    ToUpper(latin);
    EXPECT_STREQ(latin, "\xE9Z");
    EXPECT_EQ(CountChar("a,b,,", ','), 3);
    EXPECT_EQ(SpacesToBackslashes("a b c"), "a\\b\\c");
}

TEST(TextRoutines, CaseInsensitiveCompare) {
    EXPECT_EQ(StrCaseCmp("abc", "ABC"), 0);
    EXPECT_EQ(StrCaseCmp("ab", "abc"), -1);
    EXPECT_EQ(StrCaseCmp("abc", "AB"), 1);
    EXPECT_EQ(StrCaseCmp("abd", "ABC"), 1);
    EXPECT_EQ(StrNCaseCmp("PRINTER2", "printer", 7), 0);
    // Letters compare as upper case, so "[" sorts after "a" and "@" before it; bytes past ASCII keep their
    // case.
    EXPECT_GT(StrCaseCmp("[", "a"), 0);
    EXPECT_LT(StrCaseCmp("@", "a"), 0);
    EXPECT_NE(StrCaseCmp("\xE9", "\xC9"), 0);
    char mixed[] = "aZ\xE9[";
    ToUpper(mixed);
    EXPECT_STREQ(mixed, "AZ\xE9[");
    ToLower(mixed);
    EXPECT_STREQ(mixed, "az\xE9[");
}

TEST(TextRoutines, PositionsAndFields) {
    std::string_view text = "ab\ncde\nf";
    TextPlace place = TextPosition(text, 5);
    EXPECT_EQ(place.line, 1);
    EXPECT_EQ(place.column, 2);
    EXPECT_EQ(OffsetOfLineColumn(text, 1, 2), 5);
    EXPECT_EQ(OffsetOfLineColumn(text, 1, 9), 6);  // stops at the newline
    EXPECT_EQ(OffsetOfLineColumn(text, 5, 0), 8);
    std::string_view record = "0042 ab  x";
    EXPECT_EQ(FieldToInt(record, 1, 4), 42);
    EXPECT_EQ(FieldToInt(record, 3, 3), 42);
    EXPECT_EQ(FieldToInt(record, 40, 3), 0);  // outside the record
    EXPECT_EQ(CopyField(record, 5, 5), "ab");
    EXPECT_EQ(CopyField(record, 10, 8), "x");
}

TEST(TextRoutines, BytesAndBits) {
    uint8_t source[] = {1, 2, 3, 4, 5, 6};
    uint8_t target[8] = {};
    uint8_t* end = CopyStrided(target, source, 3, 1, 2, 2);
    EXPECT_EQ(end, target + 6);
    EXPECT_EQ(target[0], 1);
    EXPECT_EQ(target[2], 3);
    EXPECT_EQ(target[4], 5);
    ReverseBytes(source, 6);
    EXPECT_EQ(source[0], 6);
    EXPECT_EQ(ReverseBits8(0x01), 0x80);
    EXPECT_EQ(ReverseBits8(0xB4), 0x2D);
    EXPECT_EQ(PopCount(0xF0F0000F), 12);
}

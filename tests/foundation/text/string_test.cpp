/*
 * Checks a byte string whose copies share one counted block until one of them is written. The
 * delicate parts are that sharing and growth: a write must first part from the other holders, and
 * bytes taken from the string itself must stay readable while it grows. Lengths and positions
 * count bytes, except in CharCount and MidChars, which count UTF-8 characters.
 */
#include "foundation/text/string.h"

#include <gtest/gtest.h>

#include <string>

TEST(String, CopiesShareUntilWritten) {
    String a("hello");
    String b = a;
    EXPECT_EQ(a.ShareCount(), 2);
    b.AppendChar('!');
    EXPECT_EQ(a, "hello");
    EXPECT_EQ(b, "hello!");
    EXPECT_EQ(a.ShareCount(), 1);
}

TEST(String, CapacityStepsFollowTheLength) {
    // The capacity stays above the length, which leaves a byte for the closing NUL: 15 still fits
    // in 16, but 16 needs 32. The steps widen with the size, to 64 at 256, 512 at 1024 and 8192 at
    // 65536.
    struct Case {
        int length, capacity;
    } cases[] = {{0, 16},      {15, 16},     {16, 32},       {255, 256},    {256, 320},
                 {1023, 1024}, {1024, 1536}, {65535, 65536}, {65536, 73728}};
    for (auto c : cases) EXPECT_EQ(String::CapacityFor(c.length), c.capacity) << c.length;
}

TEST(String, LongTextsBuiltByAppendingMoveRarely) {
    // Appending 64 MiB in pieces of 1 KiB changes the capacity a few times for each doubling, so
    // that building a large packet copies it O(log n) times; the spare room stays under an eighth.
    int changes = 0;
    for (int length = 65536; length <= (64 << 20); length += 1024) {
        int capacity = String::CapacityFor(length);
        ASSERT_GT(capacity, length);
        // At 65536 the capacity is 73728, so 8192 bytes are spare, exactly an eighth.
        ASSERT_LE(capacity - length, length / 8 + 1) << length;
        if (capacity != String::CapacityFor(length - 1024)) ++changes;
    }
    // From 64 KiB to 64 MiB there are ten doublings with up to eight steps each, plus one because
    // both ends of the range are steps.
    EXPECT_LE(changes, 8 * 10 + 1);
}

TEST(String, AppendingItsOwnBytesIsSafe) {
    String s("abc");
    s.Append(s);
    // The source lies inside the string's own block: at offset 1 of "abcabc" the two bytes are
    // "bc".
    s.AppendBytes(s.Data() + 1, 2);
    EXPECT_EQ(s, "abcabcbc");
}

TEST(String, ResizeReallocatesOnlyAcrossCapacitySteps) {
    String s = String::Repeat("x", 15);
    s.Resize(16);  // capacity 16 -> 32
    s.Resize(20);
    const char* stepped = s.Data();
    s.Resize(30);  // still 32
    // These are char pointers, so the addresses are compared: the block has not moved, which equal
    // text alone would not show.
    EXPECT_EQ(s.Data(), stepped);
    EXPECT_EQ(s.Length(), 30);
    EXPECT_EQ(s.CStr()[30], '\0');
    s.Resize(0);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(String, EmptyStringsShareOneBlockUntilWritten) {
    String a, b;
    EXPECT_EQ(a.Data(), b.Data());
    // The caller may write through this pointer, so it must lead to a block of a's own; otherwise
    // the write would show in b as well.
    char* bytes = a.Buffer();
    EXPECT_NE(bytes, b.Data());
    EXPECT_EQ(a.Length(), 0);
    EXPECT_EQ(a.ShareCount(), 1);
    a.AppendChar('x');
    EXPECT_EQ(b, "");
}

TEST(String, MidClampsStartAndCount) {
    String s("abcdefgh");
    struct Case {
        int start, count;
        const char* expected;
    } cases[] = {{-2, 5, "abcdefg"}, {6, 5, "gh"},       {9, 1, ""},  {2, 0, ""},
                 {2, -1, ""},        {0, 8, "abcdefgh"}, {3, 2, "de"}};
    for (auto c : cases) EXPECT_EQ(s.Mid(c.start, c.count), c.expected) << c.start << "," << c.count;
    String utf8("a\xC3\xA9z\xE2\x82\xAC!");  // a, e-acute, z, euro, !
    EXPECT_EQ(utf8.CharCount(), 5);
    // The three characters from index 1 take 2, 1 and 3 bytes.
    EXPECT_EQ(utf8.MidChars(1, 3), "\xC3\xA9z\xE2\x82\xAC");
    EXPECT_EQ(utf8.MidChars(4, 9), "!");
}

TEST(String, FindAndReplace) {
    String s("abcabc");
    EXPECT_EQ(s.Find("bc"), 1);
    EXPECT_EQ(s.Find("bc", 2), 4);
    // An empty pattern is found where the search starts, as long as that is before the end.
    EXPECT_EQ(s.Find("", 6), -1);
    EXPECT_EQ(s.Find("", 5), 5);
    EXPECT_EQ(s.Replace("b", "bb"), "abbcabbc");  // a replacement holding the pattern is not replaced again
    EXPECT_EQ(s.Replace("", "x"), "abcabc");
    // The scan runs from the left and goes on after each match, so the third a has no partner.
    EXPECT_EQ(String("aaa").Replace("aa", "b"), "ba");
    EXPECT_EQ(s.Replace("abc", ""), "");
}

TEST(String, TrimReverseAndCompare) {
    String s(" \t x y \r\n");
    String copy = s;
    // The copy made above shares the block, so trimming must leave those bytes alone.
    EXPECT_EQ(s.Trim(), "x y");
    EXPECT_EQ(copy, " \t x y \r\n");
    EXPECT_EQ(String("  ").Trim(), "");
    EXPECT_EQ(String("abc").Reverse(), "cba");
    EXPECT_LT(String("ab").Compare(String("abc")), 0);
    EXPECT_GT(String("b").Compare(String("abc")), 0);
    EXPECT_EQ(String("ab").Compare(String("ab")), 0);
}

TEST(String, NumberParses) {
    EXPECT_EQ(String("0x1F").ToInt(), 31);
    // A leading 0 means octal: 1 * 8 + 7 = 15.
    EXPECT_EQ(String("017").ToInt(), 15);
    EXPECT_EQ(String("ff").ToIntBase(16), 255);
    EXPECT_EQ(String("12").ToIntOr(10, -1), 12);
    // One stray letter at the end rejects the whole text; the 12 before it is not used.
    EXPECT_EQ(String("12a").ToIntOr(10, -1), -1);
    EXPECT_EQ(String("  ").ToIntOr(10, -1), -1);
    EXPECT_EQ(String("").ToIntOr(10, 7), 7);
    EXPECT_EQ(String("-9000000000").ToInt64(), -9000000000LL);
    EXPECT_EQ(String("18446744073709551615").ToUInt64(), 18446744073709551615ULL);
    EXPECT_DOUBLE_EQ(String("2.5").ToDouble(), 2.5);
}

TEST(String, QuoteAndUnquoteAreInverse) {
    String s("say \"hi\"");
    String quoted = s.Quote('"');
    EXPECT_EQ(quoted, "\"say \\\"hi\\\"\"");
    EXPECT_EQ(quoted.Unquote(), s);
    EXPECT_EQ(String("'it\\'s'").Unquote(), "it's");
}

TEST(String, XorIsItsOwnInverseOverTheShorterLength) {
    String text("secret text!");
    String key("k3y-k3y");
    String mixed = String::Xor(text, key);
    EXPECT_EQ(text, "secret text!");
    EXPECT_NE(mixed.Mid(0, 7), text.Mid(0, 7));
    // The key has 7 bytes and the text 12, so the last 5 stay as they were.
    EXPECT_EQ(mixed.Mid(7, 5), text.Mid(7, 5));
    EXPECT_EQ(mixed.XorWith(key), text);
    String self("abcd");
    // The explicit length keeps the NUL bytes; a view of the bare literal would be empty.
    EXPECT_EQ(self.XorWith(self), String(std::string_view("\0\0\0\0", 4)));
}

TEST(String, FormatAndAppendFormat) {
    String s = String::Format("%d-%s", 7, "x");
    s.AppendFormat("%05.1f", 2.25);
    EXPECT_EQ(s, "7-x002.2");
    EXPECT_EQ(String::Repeat("ab", 3), "ababab");
    EXPECT_EQ(String::FromInt(-42), "-42");
    // Results on both sides of the short buffer, and an argument taken from the String itself.
    for (int width : {254, 255, 256, 257, 5000}) {
        String grown("ab");
        // The last argument points into the string that grows, so it must be read before those
        // bytes are moved or overwritten. Width 254 appends 253 spaces, the 9 and "|ab", 257 bytes
        // in all.
        grown.AppendFormat("%*d|%s", width, 9, grown.Data());
        EXPECT_EQ(grown, "ab" + std::string(width - 1, ' ') + "9|ab") << width;
    }
}

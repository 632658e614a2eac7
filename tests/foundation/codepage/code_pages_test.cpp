/*
 * Checks conversion between the program's own 8-bit page, UTF-8 and other named pages, along with
 * case mapping, composition and collation. The tables are global state that InitCodePages
 * replaces: a good load brings in the pages of the file, a failed one leaves the program page and
 * plain ASCII rules. The fixture therefore loads the real file before and after each test, which
 * also repairs what the tests with missing or damaged files leave behind. In the expected strings
 * 0x82 is e acute, 0x92 the euro and 0xDD the byte for a character the page lacks.
 */
#include "foundation/codepage/code_pages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Every test starts from the generated code-page file, so none depends on another's loading.
class CodePagesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(InitCodePages()) << "config/orvtsc00.uni is built with the program"; }
    // The result is dropped because this call just restores the tables for whatever runs next.
    void TearDown() override { (void)InitCodePages(); }
};

std::string Bytes(const String& s) { return std::string(s.View()); }

TEST_F(CodePagesTest, Utf8ToProgramMapsCharactersStrayLatin9AndMissingOnes) {
    // Well-formed UTF-8 is mapped by code point, while a byte that starts no complete sequence is
    // taken as one Latin-9 character. In "caf\xE9" the E9 announces a three-byte sequence that is
    // not there, so it is read as Latin-9 e acute and becomes 0x82.
    struct Case {
        const char* utf8;
        const char* program;
    } cases[] = {
        {"\xC3\xA9", "\x82"},              // e acute
        {"\xE2\x82\xAC", "\x92"},          // euro sign
        {"\xE4\xB8\xAD", "\xDD"},          // U+4E2D is not in the program page
        {"caf\xE9", "caf\x82"},            // lone Latin-9 e acute
        {"\xA4 5", "\x92 5"},              // Latin-9 euro byte
        {"\xC3", "\xC7"},                  // truncated sequence: the byte as Latin-9 (A tilde)
        {"\xCE\xB1\xCE\xA9", "\x98\xC8"},  // Greek alpha, Omega
    };
    for (const Case& c : cases) EXPECT_EQ(Bytes(Utf8ToProgram(c.utf8)), c.program) << c.utf8;
    // The limit counts characters written, not bytes read: h, e acute and l take four bytes of
    // input and give three of output.
    EXPECT_EQ(Bytes(Utf8ToProgram("h\xC3\xA9llo", 3)), "h\x82l");
    EXPECT_EQ(Bytes(Utf8ToProgram("abc", 0)), "");
}

TEST_F(CodePagesTest, Utf8DecodeReadsSequencesAndFlagsBadBytes) {
    // A bad byte comes back as its own value with length 1 and valid false, so a caller can step
    // over it and go on. In C3 41 the 41 is no continuation byte; length 1 leaves it to be read
    // next as 'A'. Empty text is valid with length 0, so a loop that advances by length must test
    // for the end itself.
    struct Case {
        std::string_view text;
        uint32_t code_point;
        int length;
        bool valid;
    } cases[] = {
        {"A", 'A', 1, true},
        {"\xD0\xB0", 0x430, 2, true},
        {"\xE2\x82\xAC!", 0x20AC, 3, true},
        {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
        {"\x80", 0x80, 1, false},
        {"\xFF", 0xFF, 1, false},
        {"\xC3\x41", 0xC3, 1, false},
        {"\xE2\x82", 0xE2, 1, false},
        {"", 0, 0, true},
    };
    for (const Case& c : cases) {
        Utf8Char d = Utf8Decode(c.text);
        EXPECT_EQ(d.code_point, c.code_point) << testing::PrintToString(std::string(c.text));
        EXPECT_EQ(d.length, c.length);
        EXPECT_EQ(d.valid, c.valid);
    }
}

TEST_F(CodePagesTest, Utf8EncodeWritesUpToThreeBytesAndABlankBeyond) {
    // Three bytes are enough because a code point that would need four is written as one blank. No
    // terminator is relied on; the returned length bounds the text.
    char out[3];
    EXPECT_EQ(std::string(out, Utf8Encode(out, 'z')), "z");
    EXPECT_EQ(std::string(out, Utf8Encode(out, 0xE9)), "\xC3\xA9");
    EXPECT_EQ(std::string(out, Utf8Encode(out, 0x20AC)), "\xE2\x82\xAC");
    EXPECT_EQ(std::string(out, Utf8Encode(out, 0x1F600)), " ");
    EXPECT_EQ(Utf8EncodedLength(0x7FF), 2);
    // The length agrees with what Utf8Encode writes, so the blank counts as 1.
    EXPECT_EQ(Utf8EncodedLength(0x1F600), 1);
}

TEST_F(CodePagesTest, ToUtf8WritesUnderscoreForTheNoCharacterByteAndGoesOn) {
    // The literal is split because a hex escape takes in all the hex digits after it, and "\xDDb"
    // would be read as one escape.
    EXPECT_EQ(Bytes(ToUtf8("a\xDD"
                           "b\x82\x92")),
              "a_b\xC3\xA9\xE2\x82\xAC");
    // Each byte must come back as itself, so no two of them may share a UTF-8 form. 0xDD is left
    // out because it turns into '_' and would return as 0x5F.
    for (int b = 1; b < 256; ++b) {
        if (b == 0xDD) continue;
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Bytes(Utf8ToProgram(Bytes(ToUtf8(one)))), one) << "byte " << b;
    }
}

// An exact match in the target page wins, then a close character, and '.' stands in when there is
// none. With "utf8" as source or target the value is a code point instead of a byte, so 0x82 gives
// 0xE9. An unknown target page leaves the value as it was.
TEST_F(CodePagesTest, ConvertCharApproximatesAndFallsBack) {
    EXPECT_EQ(ConvertChar(0x82, "orvanto", "ascii"), 'e');   // e acute by decomposition
    EXPECT_EQ(ConvertChar(0xB5, "orvanto", "ascii"), 'A');   // A acute
    EXPECT_EQ(ConvertChar(0x92, "orvanto", "ascii"), 'e');   // euro: no epsilon in ascii
    EXPECT_EQ(ConvertChar(0x92, "orvanto", "cp437"), 0xEE);  // euro: cp437's epsilon
    EXPECT_EQ(ConvertChar(0x92, "orvanto", "cp858"), 0xD5);  // cp858 has the euro
    EXPECT_EQ(ConvertChar(0x92, "orvanto", "8859-15"), 0xA4);
    EXPECT_EQ(ConvertChar(0x98, "orvanto", "ascii"), '.');  // alpha has nothing close
    EXPECT_EQ(ConvertChar(0xDD, "orvanto", "utf8"), '_');
    EXPECT_EQ(ConvertChar(0x82, "orvanto", "utf8"), 0xE9u);
    EXPECT_EQ(ConvertChar(0x4E2D, "utf8", "orvanto"), '.');
    EXPECT_EQ(ConvertChar(0x82, "orvanto", "no-such-page"), 0x82u);
    EXPECT_EQ(ConvertChar('A', "orvanto", "ascii"), 'A');
}

TEST_F(CodePagesTest, ConvertCodePageCoversPagesAndUtf8) {
    EXPECT_EQ(Bytes(ToAscii("Cr\x88pe \x92")), "Crepe e");
    EXPECT_EQ(Bytes(FromLatin9("\xA4\xE9")), "\x92\x82");
    EXPECT_EQ(Bytes(ToLatin9("\x92\x82")), "\xA4\xE9");
    // cp850 has no euro, so the second character falls back to 'e', as it does for ascii.
    EXPECT_EQ(Bytes(ConvertCodePage("\xC3\xA9\xE2\x82\xAC", "utf8", "cp850")),
              "\x82"
              "e");
    EXPECT_EQ(Bytes(ConvertCodePage("\x82", "cp850", "utf8")), "\xC3\xA9");
    // With the same page on both sides the text comes back unchanged, bytes above 0x7F included.
    EXPECT_EQ(Bytes(ConvertCodePage("same\x82", "cp850", "cp850")), "same\x82");
}

// Text after text is converted through the pair last used; pairs in turn and pages loaded again
// each convert by their own tables.
TEST_F(CodePagesTest, PairsInTurnAndReloadedPagesConvertByTheirOwnTables) {
    for (int turn = 0; turn < 2; ++turn) {
        EXPECT_EQ(Bytes(ToAscii("Cr\x88pe")), "Crepe");
        // The tables for ascii would turn 0x92 into 'e', so 0x80 shows that the change of target
        // was noticed between two calls to ToAscii.
        EXPECT_EQ(Bytes(ConvertCodePage("\x92", kProgramCodePage, "cp1252")), "\x80");
        EXPECT_EQ(Bytes(ToAscii("\x82")), "e");
    }
    // The failed load must also drop the pair used last; stale tables would still give "Crepe" on
    // the next line.
    EXPECT_FALSE(InitCodePages("no/such/orvtsc00.uni"));
    EXPECT_EQ(Bytes(ToAscii("Cr\x88pe")), "Cr\x88pe");  // no "ascii" page to convert to
    ASSERT_TRUE(InitCodePages());
    EXPECT_EQ(Bytes(ToAscii("Cr\x88pe")), "Crepe");
}

TEST_F(CodePagesTest, PagesAreListedSortedWithUtf8) {
    std::vector<String> names = CodePageNames();
    std::vector<std::string> got(names.size());
    for (size_t i = 0; i < names.size(); ++i) got[i] = Bytes(names[i]);
    // The order is by byte value, which puts digits before letters.
    EXPECT_EQ(got, (std::vector<std::string>{"8859-1", "8859-15", "ascii", "cp1252", "cp437", "cp850",
                                             "cp858", "cp860", "orvanto", "utf8"}));
    ASSERT_NE(FindCodePage("cp1252"), nullptr);
    // code_points is indexed by the byte in the page: byte 0x80 of cp1252 is the euro, U+20AC.
    EXPECT_EQ(FindCodePage("cp1252")->code_points[0x80], 0x20AC);
    // Page names match by exact case.
    EXPECT_EQ(FindCodePage("CP1252"), nullptr);
}

TEST_F(CodePagesTest, CaseAndComposition) {
    EXPECT_EQ(SwapCase('a'), 'A');
    EXPECT_EQ(SwapCase('A'), 'a');
    // These functions take Unicode code points, not program bytes: e acute is 0xE9 here, although
    // it is 0x82 in the program page.
    EXPECT_EQ(SwapCase(0xE9), 0xC9u);
    EXPECT_EQ(SwapCase(0x3A9), 0x3C9u);
    EXPECT_EQ(ToUpperUnicode(0x131), 'I');  // dotless i
    EXPECT_EQ(ToLowerUnicode(0x4E2D), 0x4E2Du);
    EXPECT_EQ(ToUpperUnicode(0x1F600), 0x1F600u);
    EXPECT_TRUE(IsCombiningMark(0x301));
    EXPECT_FALSE(IsCombiningMark('e'));
    EXPECT_EQ(ComposeCharacter('e', 0x301), 0xE9u);
    EXPECT_EQ(ComposeCharacter('n', 0x303), 0xF1u);
    // Without a composed form the base character is returned alone, so the caller loses the mark
    // unless it keeps it.
    EXPECT_EQ(ComposeCharacter('x', 0x301), 'x');
}

TEST_F(CodePagesTest, CollationIgnoresAccentsAndCaseAndSortsPrefixesFirst) {
    // A result of 0 means equal in sorting order, not identical text, so it cannot serve as a test
    // for the same string.
    EXPECT_EQ(CollateCompare("\x88tre", "ETRE"), 0);
    EXPECT_LT(CollateCompare("apple", "Banana"), 0);
    EXPECT_GT(CollateCompare("\x90l\x82phant", "ELEFANT"), 0);  // P after F
    EXPECT_LT(CollateCompare("ab", "abc"), 0);
    EXPECT_GT(CollateCompare("abc", "ab"), 0);
    EXPECT_EQ(CollateCompare("", ""), 0);
}

TEST_F(CodePagesTest, WithoutTheFileTheProgramPageAndAsciiOrderStillWork) {
    EXPECT_FALSE(InitCodePages("/nonexistent/orvtsc00.uni"));
    EXPECT_EQ(FindCodePage("ascii"), nullptr);
    ASSERT_NE(FindCodePage("orvanto"), nullptr);
    // The target page is gone, so the byte passes through instead of becoming 'e'.
    EXPECT_EQ(ConvertChar(0x82, "orvanto", "ascii"), 0x82u);
    EXPECT_EQ(Bytes(Utf8ToProgram("\xC3\xA9\xE9\xE2\x82\xAC")), "\x82\x82\x92");
    EXPECT_EQ(Bytes(ToUtf8("\x82")), "\xC3\xA9");
    EXPECT_EQ(SwapCase('q'), 'Q');
    // Case mapping now covers ASCII letters but leaves e acute alone; with the file loaded it
    // gives 0xC9.
    EXPECT_EQ(SwapCase(0xE9), 0xE9u);
    EXPECT_EQ(CollateCompare("abc", "ABC"), 0);
    EXPECT_NE(CollateCompare("abc", "abd"), 0);
    EXPECT_GT(CollateCompare("abc", "ab"), 0);
    // Bytes above 0x7F still differ from one another in this order, rather than all counting as
    // equal.
    EXPECT_NE(CollateCompare("\x82", "\x83"), 0);
}

TEST_F(CodePagesTest, DamagedFilesAreRefusedWhole) {
    const char* dir = std::getenv("ORVANTO_CONFIG_DIR");
    ASSERT_NE(dir, nullptr);
    std::ifstream in(std::string(dir) + "/orvtsc00.uni", std::ios::binary);
    std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Guards the edits below, which assume a header of 16 bytes.
    ASSERT_GT(good.size(), 16u);

    std::string bad_magic = good;
    bad_magic[0] ^= 1;
    std::string truncated = good.substr(0, good.size() - 1);
    // Records of 8 bytes follow the 16-byte header, with the index 4 bytes into each, so the one
    // for 'A' lies at 16 + 65 * 8 + 4 = 540. The little-endian bytes written there make
    // 0x7FFFFFFF.
    std::string bad_index = good;
    // 'A' (0x41) has a lower-case form; point its aux index past the end.
    bad_index.replace(16 + 0x41 * 8 + 4, 4, std::string("\xFF\xFF\xFF\x7F", 4));
    std::string huge_count = good;
    // The count at offset 4 becomes 0xFFFFFFFF, far more entries than the file holds.
    huge_count.replace(4, 4, std::string("\xFF\xFF\xFF\xFF", 4));

    std::string path = testing::TempDir() + "orvtsc00_damaged.uni";
    for (const std::string* damaged : {&bad_magic, &truncated, &bad_index, &huge_count}) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before InitCodePages reads it.
        std::ofstream(path, std::ios::binary) << *damaged;
        EXPECT_FALSE(InitCodePages(path.c_str()));
        // SetUp had loaded good pages, so a missing "ascii" shows that a refused file also
        // discards the earlier tables.
        EXPECT_EQ(FindCodePage("ascii"), nullptr);
        EXPECT_EQ(SwapCase(0xE9), 0xE9u);
    }
    std::remove(path.c_str());
}

}  // namespace

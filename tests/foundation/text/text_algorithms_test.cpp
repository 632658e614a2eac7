/*
 * Fixes the results of separate text routines by inputs with known outputs: sound keys for words,
 * wildcard matching, lookup in name tables, a 32-bit hash and the cleaning of file names. The
 * routines do not feed one another, so each test stands alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/text/file_names.h"
#include "foundation/text/metaphone.h"
#include "foundation/text/murmur_hash.h"
#include "foundation/text/name_table.h"
#include "foundation/text/wildcard.h"

TEST(Metaphone, KeysOfKnownWords) {
    // In these keys 0 stands for th, and X for the ch of "character" or the ti of "nation". A
    // vowel is kept only as the first sound, and a final s leaves no code: "cats" gives KT.
    struct Case {
        const char* word;
        const char* key;
    } cases[] = {
        {"Knight", "NT"}, {"Xavier", "SFR"},      {"Thomas", "0M"},  {"Philip", "FLP"}, {"school", "SXL"},
        {"Wright", "RT"}, {"Aeon", "EN"},         {"whale", "WL"},   {"Smith", "SM0"},  {"cats", "KT"},
        {"lamb", "LM"},   {"dodge", "TJ"},        {"", ""},          {"123", ""},       {"Anna", "AN"},
        {"ciao", "S"},    {"character", "XRKTR"}, {"nation", "NXN"}, {"sign", "SN"},    {"signed", "SNT"},
    };
    for (auto c : cases) EXPECT_EQ(Metaphone(c.word), c.key) << c.word;
    EXPECT_EQ(Metaphone("Thompson", 2), "0M");  // stops once the key is full
    EXPECT_EQ(Metaphone("axe", 2), "AKS");      // a two-letter code can pass the limit by one
}

TEST(WildcardMatch, StarsAndQuestionMarks) {
    // The pattern must cover the whole text, with ? taking exactly one character and * none or
    // more. The last case would make a matcher that retries each star at each position repeat its
    // work many times before failing.
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"*.TXT", "A.TXT", true},
        {"*.TXT", "A.txt", false},
        {"a?c", "ac", false},
        {"a?c", "abc", true},
        {"a?c", "abbc", false},
        {"?", "x", true},
        {"*?", "", false},
        {"*.t?t", "A.txt", true},
        {"??*", "ab", true},
        {"**", "", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b", "ab", true},
        {"a*b", "abc", false},
        {"", "", true},
        {"", "a", false},
        {"?", "", false},
        {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (auto c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
}

TEST(NameTables, LookupsByNameValueAndPrefix) {
    // The row with the null name ends the table, and its value, -7, is the answer for names not
    // found. Where two rows share a value, the first one gives the name.
    static const NameRow kTable[] = {
        {1, "PRINTER"}, {2, "Display"}, {3, "SCALE"}, {2, "Screen"}, {-7, nullptr}};
    EXPECT_EQ(NameTableValue(kTable, "display"), 2);
    EXPECT_EQ(NameTableValue(kTable, "absent"), -7);
    // The row's name must begin the given text, not the other way round, so the shorter "PRINT"
    // fails.
    EXPECT_EQ(NameTableValuePrefix(kTable, "PRINTER2"), 1);
    EXPECT_EQ(NameTableValuePrefix(kTable, "PRINT"), -7);
    EXPECT_STREQ(NameTableName(kTable, 2), "Display");
    EXPECT_EQ(NameTableName(kTable, 9), nullptr);

    StringHashTable hash(kTable);
    EXPECT_EQ(hash.Lookup("scale"), 3);
    EXPECT_EQ(hash.Lookup("SCREEN"), 2);
    EXPECT_EQ(hash.Lookup("Scal"), -7);
    EXPECT_EQ(hash.DefaultValue(), -7);
    // Both expected values are length * 113 * 113 + last byte * 113 + first byte, taken in
    // capitals, modulo 256; a single byte counts as both last and first. For "ab" that is 25538 +
    // 7458 + 65 = 33061, which leaves 37.
    EXPECT_EQ(StringHashTable::Hash("ab"), static_cast<int>((2u * 12769 + 'B' * 113 + 'A') % 256));
    // A byte above 127 enters the hash as a negative number.
    EXPECT_EQ(StringHashTable::Hash("\xE9"),
              static_cast<int>((12769u + static_cast<uint32_t>(-23 * 113) - 23u) % 256));
}

TEST(MurmurHash3, PublishedValues) {
    // The hash takes 4 bytes at a time, so the texts cover a tail alone ("abc"), one full block
    // ("aaaa") and both ("hello").
    struct Case {
        const char* text;
        uint32_t seed, hash;
    } cases[] = {
        {"", 0, 0},
        {"", 1, 0x514E28B7},
        {"hello", 0, 0x248BFA47},
        {"The quick brown fox jumps over the lazy dog", 0, 0x2E4FF723},
        {"aaaa", 0x9747B28C, 0x5A97808A},
        {"abc", 0, 0xB3DD93FA},
    };
    for (auto c : cases) EXPECT_EQ(MurmurHash3(c.text, std::strlen(c.text), c.seed), c.hash) << c.text;
}

TEST(SanitizeFileName, RemovesPathAndPatternBytes) {
    EXPECT_EQ(SanitizeFileName("a/b:c*?.txt"), "abc.txt");
    EXPECT_EQ(SanitizeFileName("x\\y|z\"<>%\n\r\t."), "xyz.");
}

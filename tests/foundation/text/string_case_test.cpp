/*
 * Checks case mapping, comparison without case and code page conversion of String, and the
 * creation of nested folders. The string tests need the code page tables, which their fixture
 * loads first; the folder test does without them and works on the real file system.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "foundation/codepage/code_pages.h"
#include "foundation/format/text_routines.h"
#include "foundation/text/file_names.h"
#include "foundation/text/string.h"

namespace {

class StringCase : public ::testing::Test {
  protected:
    // A failed assertion here skips the test body, so missing tables show up as one clear message
    // instead of many wrong conversions.
    void SetUp() override { ASSERT_TRUE(InitCodePages()) << "config/orvtsc00.uni is built with the program"; }
};

}  // namespace

TEST_F(StringCase, CaseMapsReadUtf8AndStrayBytes) {
    EXPECT_EQ(String("abc \xC3\xA9t\xC3\xA9").ToUpper(), "ABC \xC3\x89T\xC3\x89");
    EXPECT_EQ(String("\xC3\x89X").ToLower(), "\xC3\xA9x");
    EXPECT_EQ(String("\xE9").ToUpper(), "\xC3\x89");  // a stray byte is the character of its value
    EXPECT_EQ(String("").ToUpper(), "");
    // The length of 6 counts bytes: a, NUL, B, two for the accented letter, and z. The NUL does
    // not end the mapping.
    EXPECT_EQ(String("a\0B\xC3\x89z", 6).ToLower(), String("a\0b\xC3\xA9z", 6));
}

TEST_F(StringCase, CaseInsensitiveEqualityAndOrder) {
    EXPECT_TRUE(String("Caf\xC3\xA9").EqualsNoCase("CAF\xC3\x89"));
    EXPECT_FALSE(String("abc").EqualsNoCase("ab"));
    EXPECT_FALSE(String("abc").EqualsNoCase("abd"));
    // Only letters fold: brackets and braces differ by the same bit as the cases do.
    EXPECT_FALSE(String("a[").EqualsNoCase("A{"));
    EXPECT_TRUE(String("Member").EqualsNoCase("mEMBER"));
    // An ASCII letter against a character of another script that folds to it.
    EXPECT_TRUE(String("\xE2\x84\xAA").EqualsNoCase("k"));
    // The result is exactly -1, 0 or 1, and a text that is the beginning of another sorts before
    // it.
    EXPECT_EQ(String("abc").CompareNoCase("ABD"), -1);
    EXPECT_EQ(String("ab").CompareNoCase("AB"), 0);
    EXPECT_EQ(String("ab").CompareNoCase("ABC"), -1);
    EXPECT_EQ(String("b").CompareNoCase("A"), 1);
}

TEST_F(StringCase, CodePageConversions) {
    // The same letter takes two bytes in UTF-8 and one in the program's code page, so a conversion
    // can change the length.
    EXPECT_EQ(String("\xC3\xA9").ConvertCodePage("utf8", "orvanto"), "\x82");
    EXPECT_EQ(String("\x82").ConvertCodePage("orvanto", "utf8"), "\xC3\xA9");
    EXPECT_EQ(DuplicateUtf8AsProgram("caf\xC3\xA9"), "caf\x82");
}

TEST(MakeDirs, CreatesEveryLevel) {
    // mkdtemp writes the folder name it picked into this string, so pattern holds the real path
    // afterwards.
    std::string pattern = ::testing::TempDir() + "dirs.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Backslashes and slashes both separate folders here, and stat below finds the result under
    // plain slashes.
    std::string program_path = pattern + "\\a\\b/c";
    MakeDirs(program_path);
    MakeDirs(program_path);  // existing folders are fine
    struct stat info;
    EXPECT_EQ(stat((pattern + "/a/b/c").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // rmdir removes only empty folders, so the deepest one goes first.
    rmdir((pattern + "/a/b/c").c_str());
    rmdir((pattern + "/a/b").c_str());
    rmdir((pattern + "/a").c_str());
    rmdir(pattern.c_str());
}

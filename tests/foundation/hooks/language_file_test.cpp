#include "foundation/hooks/language_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "foundation/hooks/hooks.h"
#include "support/temp_folder.h"

namespace {

class LanguageFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = folder_.Path();
        pattern_ = dir_ + "/eula_%s.txt";
        default_ = dir_ + "/eula.txt";
    }
    void Create(const char* name) { std::fclose(std::fopen((dir_ + "/" + name).c_str(), "w")); }
    std::string Find(String& language) {
        return std::string(FindLanguageFile(language, pattern_.c_str(), default_.c_str()).View());
    }

    TempFolder folder_;
    std::string dir_, pattern_, default_;
};

TEST_F(LanguageFileTest, PrefersTheFullCodeThenTheLanguageThenTheDefault) {
    String code("en-GB");
    EXPECT_EQ(Find(code), default_);
    EXPECT_EQ(code, "en_gb");
    Create("eula_en.txt");
    EXPECT_EQ(Find(code), dir_ + "/eula_en.txt");
    Create("eula_en_gb.txt");
    EXPECT_EQ(Find(code), dir_ + "/eula_en_gb.txt");
}

TEST_F(LanguageFileTest, NormalisesTheCallersCodeWhicheverFileIsChosen) {
    Create("eula_pt.txt");
    String code("pt-BR");
    EXPECT_EQ(Find(code), dir_ + "/eula_pt.txt");
    EXPECT_EQ(code, "pt_br");

    mkdir((dir_ + "/eula_fr.txt").c_str(), 0755);  // a directory of that name counts
    String french("FR");
    EXPECT_EQ(Find(french), dir_ + "/eula_fr.txt");
    EXPECT_EQ(french, "fr");
}

TEST_F(LanguageFileTest, EmptyCodeTriesTheBarePatternFirst) {
    String empty;
    EXPECT_EQ(Find(empty), default_);
    Create("eula_.txt");
    EXPECT_EQ(Find(empty), dir_ + "/eula_.txt");
}

TEST(HooksTest, NoTableIsTheSpecialTable) {
    EXPECT_EQ(ReturnMinusOne(), -1);
    EXPECT_EQ(ReturnMinusOne(), kNoSpecialTable);
}

}  // namespace

/*
 * Checks IniFile, a store of key=value entries read from text or a file, with the section put
 * before the key as in Display.Port. Lookups ignore case, entries keep a descending key order, and
 * every key argument is a printf-style format. The first tests work in memory on parsing, order,
 * numbers, change counts and generations; the last ones save and load real files in a temporary
 * folder.
 */
#include "foundation/settings/ini_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// Lists the keys in store order, so that one comparison checks both which entries exist and how
// they are sorted. The keys are copied and stay valid when the store changes.
std::vector<std::string> Keys(const IniFile& ini) {
    std::vector<std::string> keys;
    for (const String& entry : ini.Entries()) keys.emplace_back(IniFile::KeyOf(entry.View()));
    return keys;
}

TEST(IniFile, ReadsPlainKeysAndSectionsCaseInsensitively) {
    IniFile ini;
    ini.LoadText("Net=2\n[Display]\nPort=8081\n");
    EXPECT_EQ(Keys(ini), (std::vector<std::string>{"Net", "Display.Port"}));
    EXPECT_EQ(ini.GetInt("net"), 2);
    EXPECT_EQ(ini.GetInt("%s.%s", "display", "port"), 8081);
    // The section is part of the key, so the bare name does not find an entry inside a section.
    EXPECT_FALSE(ini.Has("Port"));
}

TEST(IniFile, KeepsLinesAsWrittenApartFromTrailingBlanks) {
    IniFile ini;
    // Blanks are cut only at the end of a line, so those before a key or around the equals sign
    // belong to the key or the value. A semicolon starts a comment only in the first column.
    ini.LoadText("  Net=2\r\nName = x \t\r\n;comment=1\n ;kept=1\n\n[]\nFlag\n");
    EXPECT_TRUE(ini.Has("  Net"));
    EXPECT_FALSE(ini.Has("Net"));
    EXPECT_EQ(ini.GetText("Name "), " x");
    EXPECT_FALSE(ini.Has(";comment"));
    EXPECT_TRUE(ini.Has(" ;kept"));
    // An empty section name means no section; a line without '=' is a key with an empty value.
    ASSERT_TRUE(ini.Get("Flag").has_value());
    EXPECT_EQ(*ini.Get("Flag"), "");
}

TEST(IniFile, KeepsDescendingKeyOrderWithSectionlessKeysFirst) {
    IniFile ini;
    ini.LoadText("Country=PT\n[A]\nx=1\n[Z]\ny=1\n");
    ini.SetInt(1, "HTTP_port");
    ini.SetInt(1, "NetTimeout");
    ini.SetInt(1, "Net");
    ini.SetInt(1, "NETTIMEOUTS");
    // Case is ignored in the order, and a longer key comes before the shorter one it begins with:
    // NETTIMEOUTS, NetTimeout, Net. Sections descend as well, Z before A, but come after the keys
    // without a section.
    EXPECT_EQ(Keys(ini), (std::vector<std::string>{"NETTIMEOUTS", "NetTimeout", "Net", "HTTP_port", "Country",
                                                   "Z.y", "A.x"}));
    // The key goes through "%s" so that its own text is not read as a format.
    for (const char* key : {"country", "NETTIMEOUT", "net", "a.X", "z.Y"})
        EXPECT_TRUE(ini.Has("%s", key)) << key;
    EXPECT_FALSE(ini.Has("Ne"));
    EXPECT_FALSE(ini.Has("x"));
    // A dot in a value leaves the key without a section.
    ini.LoadText("Host=10.0.0.1\n[B]\nz=1.5\n");
    // Nothing of the first text is left: LoadText replaces the entries instead of adding to them.
    EXPECT_EQ(Keys(ini), (std::vector<std::string>{"Host", "B.z"}));
    EXPECT_EQ(ini.GetText("host"), "10.0.0.1");
    EXPECT_EQ(ini.GetText("b.Z"), "1.5");
}

TEST(IniFile, KeyWrittenTwiceKeepsOneEntryWithTheLastValue) {
    IniFile ini;
    // Spellings that differ only in case are one key, and a section opened twice continues the
    // same section.
    ini.LoadText("POSTO=1\nposto=2\n[3]\nPOSTO=5\n[3]\nPosto=6\n");
    EXPECT_EQ(ini.Entries().size(), 2u);
    EXPECT_EQ(ini.GetText("POSTO"), "2");
    EXPECT_EQ(ini.GetText("3.POSTO"), "6");
}

TEST(IniFile, ReadsNumbers) {
    struct Case {
        const char* value;
        int as_int;
        int as_scoped_int;
    };
    // GetInt knows words such as yes and reads 0x as hexadecimal and a leading 0 as octal.
    // GetScopedInt reads plain decimal digits, so 010 gives 8 in one and 10 in the other, and 0x10
    // gives 16 and 0. Both stop at the first character that does not fit, as in 12abc.
    const Case cases[] = {
        {"yes", 1, 0},  {"YES", 1, 0},     {"Linux", 1, 0}, {"no", 0, 0},   {"0x10", 16, 0},
        {"010", 8, 10}, {"12abc", 12, 12}, {"abc", 0, 0},   {"-3", -3, -3}, {"", 0, 0},
    };
    for (const Case& c : cases) {
        IniFile ini;
        // The value comes first and the key last, because the key may be a format followed by its
        // arguments.
        ini.SetText(c.value, "Value");
        EXPECT_EQ(ini.GetInt("Value"), c.as_int) << c.value;
        // There is no key 7.Value, so the scoped read falls back to the plain one.
        EXPECT_EQ(ini.GetScopedInt("7", "Value"), c.as_scoped_int) << c.value;
    }
    IniFile ini;
    EXPECT_EQ(ini.GetInt("Missing"), 0);
    EXPECT_EQ(ini.GetFloat("Missing"), 0.0);
    EXPECT_EQ(ini.GetText("Missing"), "");
    // Only Get tells a missing key from an empty value; the other getters return zero or an empty
    // text for both.
    EXPECT_FALSE(ini.Get("Missing").has_value());
    ini.SetFloat(2.5, "Rate");
    EXPECT_EQ(ini.GetText("Rate"), "2.500000");
    EXPECT_EQ(ini.GetFloat("rate"), 2.5);
}

TEST(IniFile, ScopedKeyWinsOverPlainKey) {
    IniFile ini;
    ini.LoadText("ClassNET=1\nLevel=2\n[3]\nClassNET=5\n");
    EXPECT_EQ(ini.GetScopedInt("3", "ClassNET"), 5);
    EXPECT_EQ(ini.GetScopedInt("2", "ClassNET"), 1);
    EXPECT_EQ(ini.GetScoped("3", "Level"), "2");
    EXPECT_EQ(ini.GetScoped("3", "Nothing"), "");
}

TEST(IniFile, CountsOnlyRealChanges) {
    IniFile ini;
    ini.LoadText("Mode=1\n");
    // Loading does not count as a change, so a store that was just read need not be saved.
    EXPECT_FALSE(ini.IsModified());
    ini.SetInt(1, "Mode");
    EXPECT_EQ(ini.ChangeCount(), 0);
    ini.SetText("1", "MODE");  // same value, other spelling: still no change
    EXPECT_EQ(ini.ChangeCount(), 0);
    ini.SetText("2", "MODE");  // the stored spelling follows the setter
    EXPECT_EQ(ini.ChangeCount(), 1);
    EXPECT_EQ(Keys(ini), std::vector<std::string>{"MODE"});
    ini.Remove("Absent");  // a removal that finds nothing still counts
    EXPECT_EQ(ini.ChangeCount(), 2);
    ini.Remove("mode");
    EXPECT_TRUE(ini.Entries().empty());
    EXPECT_TRUE(ini.IsModified());
}

// A value kept by its store's generation is read again after any change, and never taken for
// another store's or for the entries a store was moved from.
TEST(IniFile, GenerationChangesWithTheEntriesAndIsNeverSeenAgain) {
    IniFile ini;
    std::vector<uint64_t> seen = {ini.Generation()};
    // Compares with every number seen so far, not just the latest, so a number that comes back
    // after several changes is caught too.
    const auto changed = [&seen](uint64_t generation) {
        const bool fresh = std::find(seen.begin(), seen.end(), generation) == seen.end();
        seen.push_back(generation);
        return fresh;
    };
    ini.LoadText("Mode=1\n");
    EXPECT_TRUE(changed(ini.Generation()));
    ini.SetText("1", "Mode");  // the same value changes nothing
    EXPECT_FALSE(changed(ini.Generation()));
    ini.SetText("2", "Mode");
    EXPECT_TRUE(changed(ini.Generation()));
    const IniFile copy = ini;  // the same entries may share it
    EXPECT_EQ(copy.Generation(), ini.Generation());
    IniFile moved = std::move(ini);
    EXPECT_EQ(moved.GetInt("Mode"), 2);
    EXPECT_TRUE(ini.Entries().empty());  // NOLINT(bugprone-use-after-move): what a move leaves
    EXPECT_TRUE(changed(ini.Generation()));
    moved.Clear();
    // The numbers seen include those of the store it was moved from, so this also shows that two
    // stores do not hand out the same number.
    EXPECT_TRUE(changed(moved.Generation()));
}

TEST(IniFile, SavedTextHasSectionlessKeysFirstInStoreOrderWithoutComments) {
    IniFile ini;
    ini.LoadText("; settings\nCountry=PT\n[Net]\nPort=1\nAddress=a\n[Display]\nWidth=80\n");
    // Lines end in CR LF whatever the input had, and each section heading is written once because
    // the order keeps the keys of a section together.
    EXPECT_EQ(ini.SaveText(), "Country=PT\r\n[Net]\r\nPort=1\r\nAddress=a\r\n[Display]\r\nWidth=80\r\n");
    IniFile again;
    again.LoadText(ini.SaveText().View());
    EXPECT_EQ(again.Entries(), ini.Entries());
}

TEST(IniFile, CutsLongKeysAndLines) {
    IniFile ini;
    std::string key(200, 'K');
    ini.SetText("v", "%s", key.c_str());
    EXPECT_EQ(IniFile::KeyOf(ini.Entries()[0].View()).size(), size_t(IniFile::kMaxKeyLength));
    ini.LoadText("Long=" + std::string(600, 'x') + "\nNext=1\n");
    // The five characters of "Long=" count towards the line limit. The rest of the line is thrown
    // away and not read as a line of its own, so Next is still found.
    EXPECT_EQ(ini.GetText("Long").Length(), IniFile::kMaxLineLength - 5);
    EXPECT_EQ(ini.GetInt("Next"), 1);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own and deletes it with everything in it afterwards.
class IniFileOnDisk : public testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/orvanto_ini_XXXXXX";
        directory_ = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(directory_); }
    std::string PathOf(const char* name) const { return (directory_ / name).string(); }
    fs::path directory_;
};

TEST_F(IniFileOnDisk, SavesOnlyAfterAChangeAndReadsBackWhatItWrote) {
    std::string path = PathOf("orvanto.ini");
    // The temporary stream closes at the end of this statement, so the text is on disk before Load
    // reads it.
    std::ofstream(path) << "; comment\nNet=2\n[Display]\nPort=8081\n";
    IniFile ini;
    ASSERT_TRUE(ini.Load(path.c_str()));
    // Without a change Save reports success but does not write. A rewrite would lose the comment,
    // which the store does not keep.
    ASSERT_TRUE(ini.Save(path.c_str()));  // nothing changed: the file keeps its comment
    std::ifstream unchanged(path);
    std::string first_line;
    std::getline(unchanged, first_line);
    EXPECT_EQ(first_line, "; comment");

    ini.SetInt(3, "Net");
    ASSERT_TRUE(ini.Save(path.c_str()));
    EXPECT_FALSE(ini.IsModified());
    IniFile again;
    ASSERT_TRUE(again.Load(path.c_str()));
    EXPECT_EQ(again.Entries(), ini.Entries());
    EXPECT_EQ(again.GetInt("net"), 3);
}

TEST_F(IniFileOnDisk, MissingFileLeavesTheStoreAndAFailedSaveKeepsItModified) {
    IniFile ini;
    ini.LoadText("Kept=1\n");
    ini.SetInt(2, "Other");
    EXPECT_FALSE(ini.Load(PathOf("missing.ini").c_str()));
    EXPECT_EQ(ini.GetInt("Kept"), 1);
    // The one change is the SetInt above; the failed load neither adds to the count nor resets it.
    EXPECT_EQ(ini.ChangeCount(), 1);
    EXPECT_FALSE(ini.Save(PathOf("no/such/folder/x.ini").c_str()));
    // The store stays modified after a failed save, so a later Save will try to write again
    // instead of skipping it.
    EXPECT_TRUE(ini.IsModified());
}

}  // namespace

/*
 * Checks how a plug-in's command line is split, how commands of the form internal(...) reach
 * functions inside the program, and how the plug-ins folder becomes a list of entries and quick
 * actions. Folder tests work on the process's current directory, which the fixture moves and
 * restores. Registered internal commands are shared state too, so the test that adds one removes
 * it.
 */
#include "integrations/plugins/plugin_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "integrations/plugins/plugin_script.h"

namespace {

std::vector<std::string> Words(const PluginArguments& arguments) {
    std::vector<std::string> words;
    for (const String& argument : arguments) words.emplace_back(argument.View());
    return words;
}

// The splitter is no shell: $(rm -rf /) `id` ;|& becomes five words of plain text. A quoted pair
// with nothing inside is an empty word, a backslash keeps a quote as a character, and an open
// quote runs to the line's end.
TEST(PlugInCommands, ArgumentLinesSplitAtBlanksOutsideQuotes) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"  -s   --sml ", {"-s", "--sml"}},
        {"-p \"a b\" c", {"-p", "a b", "c"}},
        {"\"\" x", {"", "x"}},
        {"say\\\"hi\\\"", {"say\"hi\""}},
        {"$(rm -rf /) `id` ;|&", {"$(rm", "-rf", "/)", "`id`", ";|&"}},
        {"\"open", {"open"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Words(SplitArgumentLine(String(c.line))), c.words) << c.line;
}

TEST(PlugInCommands, InternalCommandsAreRowsThatModulesAdd) {
    // Blanks around the command are ignored, but the rest must be the complete form: a missing
    // bracket or a word in front gives no name.
    EXPECT_EQ(InternalCommandName(String(" internal(Sensors) ")), String("Sensors"));
    EXPECT_FALSE(InternalCommandName(String("internal(Sensors")));
    EXPECT_FALSE(InternalCommandName(String("-s internal(x)")));
    int runs = 0;
    AddInternalPlugIn(String("Counter"), [&] { ++runs; });
    InstalledPlugIn counter;
    counter.path = String("plugins\\counter");
    // No program exists at this path; the registered function runs instead, before RunPlugIn
    // returns.
    RunPlugIn(counter, String("internal(Counter)"));
    EXPECT_EQ(runs, 1);
    // The function holds a reference to runs, so it has to go before this scope ends.
    RemoveInternalPlugIn(String("Counter"));
}

// The plug-ins of the working folder's "plugins", with their settings.
class InstalledPlugInsTest : public ::testing::Test {
  protected:
    // InstalledPlugIns() takes no path and looks below the current directory, so the test moves
    // there.
    void SetUp() override {
        ASSERT_NE(getcwd(saved_, sizeof saved_), nullptr);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(saved_), 0); }
    TempFolder folder_;
    char saved_[4096];
};

TEST_F(InstalledPlugInsTest, FoldersWithAProgramOrAnInternalCommandAreOfferedInNameOrder) {
    WritePlugInFolder(folder_, "zeta", "echo \"$@\" > \"$PWD/ran\"\n");
    TempFolder::Write(
        folder_ / "plugins/zeta/plugin.ini",
        "Caption=Kitchen\\display\nColour=0x1FF\nCommand=-s \"two words\"\nPanelCommand=--panel\n");
    WritePlugInFolder(folder_, "alpha", "exit 0\n");
    mkdir((folder_ / "plugins/sensors").c_str(), 0755);
    TempFolder::Write(folder_ / "plugins/sensors/plugin.ini", "Command=internal(Sensors)\n");
    mkdir((folder_ / "plugins/nothing").c_str(), 0755);
    TempFolder::Write(folder_ / "plugins/stray-file", "x");

    const std::vector<InstalledPlugIn> plugins = InstalledPlugIns();
    // Three of five entries remain: "nothing" has neither program nor command, and the stray file
    // is no folder. They come sorted, though zeta was made first.
    ASSERT_EQ(plugins.size(), 3u);
    EXPECT_STREQ(plugins[0].path.CStr(), "plugins\\alpha");
    // Without a plugin.ini the caption is the folder's name and the colour 255.
    EXPECT_STREQ(plugins[0].caption.CStr(), "alpha");
    EXPECT_EQ(plugins[0].colour, 255);
    EXPECT_STREQ(plugins[1].command.CStr(), "internal(Sensors)");
    // With no PanelCommand given, the panel uses Command.
    EXPECT_STREQ(plugins[1].panel_command.CStr(), "internal(Sensors)");
    EXPECT_STREQ(plugins[2].caption.CStr(), "Kitchen\\display");
    EXPECT_EQ(plugins[2].colour, 0x1FF);
    EXPECT_STREQ(plugins[2].panel_command.CStr(), "--panel");

    // The program runs in the site's folder with the command's words.
    RunPlugIn(plugins[2], plugins[2].command);
    EXPECT_EQ(TempFolder::Read(folder_ / "ran"), "-s two words\n");

    // The quick action panel offers each with its caption and colour, and runs its panel command.
    std::vector<QuickAction> actions;
    AppendPlugInActions(actions);
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_STREQ(actions[2].caption.CStr(), "Kitchen\\display");
    EXPECT_EQ(actions[2].colour, 0x1FF);
    actions[2].run();
    EXPECT_EQ(TempFolder::Read(folder_ / "ran"), "--panel\n");
}

}  // namespace

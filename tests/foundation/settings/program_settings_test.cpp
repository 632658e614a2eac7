/*
 * Checks how the global ProgramSettings gets its final values and how the country mask and the
 * identity of the terminal are derived from it. The order of calls matters: the text is loaded,
 * then the environment is applied, then the entries of one terminal. These steps write to globals,
 * which the fixture puts back after each test.
 */
#include "foundation/settings/program_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/settings/terminal_identity.h"

namespace {

// Each test starts from its own settings text and an environment without the override variables.
class ProgramSettingsTest : public testing::Test {
  protected:
    // Variables set in the shell that starts the tests would otherwise override the texts loaded
    // here.
    void SetUp() override {
        for (const char* name : kEnvironmentOverrides) unsetenv(name);
    }
    void TearDown() override {
        // Tests set some of these variables themselves, and the environment lasts as long as the
        // process.
        for (const char* name : kEnvironmentOverrides) unsetenv(name);
        ProgramSettings = IniFile();
        CountryFlags = 0;
        ThisTerminal = TerminalIdentity();
    }
    static void Load(const char* text) {
        ProgramSettings.LoadText(text);
        ApplyEnvironmentOverrides();
    }
};

TEST_F(ProgramSettingsTest, EnvironmentBeatsTerminalEntryWhichBeatsPlainEntry) {
    // Both spellings belong to terminal 3: a key written with the prefix and a key inside the
    // section.
    const char* file = "POSTO=1\nMode=plain\n3.POSTO=5\n[3]\nMode=three\n";
    Load(file);
    ApplyTerminalSettings(3);
    EXPECT_EQ(ProgramSettings.GetInt("POSTO"), 5);
    EXPECT_EQ(ProgramSettings.GetText("Mode"), "three");
    EXPECT_TRUE(ProgramSettings.Has("3.POSTO"));  // the override entries stay

    // The text is loaded again because the entries of terminal 3 have overwritten the plain ones.
    Load(file);
    ApplyTerminalSettings(2);
    EXPECT_EQ(ProgramSettings.GetInt("POSTO"), 1);
    EXPECT_EQ(ProgramSettings.GetText("Mode"), "plain");

    setenv("POSTO", "7", 1);
    // The environment is applied before the terminal entries but must still win, even for terminal
    // 3, whose own entry says 5.
    for (int terminal : {2, 3}) {
        Load(file);
        ApplyTerminalSettings(terminal);
        EXPECT_EQ(ProgramSettings.GetInt("POSTO"), 7) << terminal;
    }
}

TEST_F(ProgramSettingsTest, EnvironmentNamesMatchSettingsInAnyCase) {
    Load("VNCServer=5901\n");
    EXPECT_EQ(ProgramSettings.GetInt("VNCServer"), 5901);
    setenv("VNCSERVER", "5", 1);
    Load("VNCServer=5901\n");
    EXPECT_EQ(ProgramSettings.GetInt("VNCServer"), 5);
    // The override replaces the value of the existing entry; a second entry in the other spelling
    // would make the count 2.
    EXPECT_EQ(ProgramSettings.Entries().size(), 1u);
}

TEST_F(ProgramSettingsTest, InetdModeSwitchesTheTerminalToReadOnly) {
    // Load is enough to switch the mode, with no terminal applied. The port settings of the text
    // are overwritten by it.
    Load("InetdNRPMode=1\nVNCServer=5901\nMousePort=2\n");
    EXPECT_EQ(ProgramSettings.GetInt("VNCServer"), 0);
    EXPECT_EQ(ProgramSettings.GetInt("MousePort"), -1);
    for (const char* key : {"ReadOnly", "DisableNet", "DisableAPI", "DisableHTTP", "VNCExclusive"})
        EXPECT_EQ(ProgramSettings.GetInt("%s", key), 1) << key;
}

TEST_F(ProgramSettingsTest, ConflictingTerminalEntriesSettle) {
    // A key written both as "3.Mode" and inside section 3 is one entry, so the walk ends.
    Load("Mode=0\n3.Mode=1\n[3]\nMode=2\n3.Level=4\n");
    ApplyTerminalSettings(3);
    EXPECT_EQ(ProgramSettings.GetInt("Mode"), 2);
    EXPECT_EQ(ProgramSettings.GetInt("3.Level"), 4);  // from "3.3.Level"
    EXPECT_EQ(ProgramSettings.GetInt("Level"), 4);
}

TEST_F(ProgramSettingsTest, CountryFromCodeOrNumber) {
    struct Case {
        const char* value;
        uint32_t mask;
    };
    // A value is a two-letter code in any case or a number, decimal or with 0x. An unknown code,
    // an empty value or three letters give 0.
    const Case cases[] = {{"pt", 37920}, {"ES", 12640}, {"Gb", 2048}, {"0x20", 32},
                          {"19", 19},    {"XX", 0},     {"", 0},      {"PTX", 0}};
    for (const Case& c : cases) {
        // A value that no case expects, so a mask of 0 must really have been written.
        CountryFlags = 99;
        Load((std::string("Country=") + c.value + "\n").c_str());
        ApplyTerminalSettings(1);
        EXPECT_EQ(CountryFlags, c.mask) << c.value;
    }
    Load("");
    ApplyTerminalSettings(1);
    EXPECT_EQ(CountryFlags, 0u);
}

TEST_F(ProgramSettingsTest, TerminalNumberFromCommandLineHostNameOrSetting) {
    struct Case {
        const char* settings;
        CommandLineIdentity command_line;
        const char* host;
        IdentityResult result;
        int terminal, network;
    };
    // A number on the command line comes first, and 0 there means not given. The host name counts
    // only with SETPOSTOIP: till-1-2 gives 12, while till has no numbers and falls back to POSTO.
    // A missing POSTO means terminal 1, but a POSTO of 0 is reported as not set.
    const Case cases[] = {
        {"POSTO=4\nNET=2\n", {3, 0}, "till7", IdentityResult::Known, 3, 2},
        {"POSTO=4\nNET=2\n", {0, 5}, "till7", IdentityResult::Known, 4, 5},
        {"POSTO=4\nSETPOSTOIP=1\n", {}, "till-1-2", IdentityResult::Known, 12, 0},
        {"POSTO=4\nSETPOSTOIP=1\n", {}, "till", IdentityResult::Known, 4, 0},
        {"", {}, "till7", IdentityResult::Known, 1, 0},
        {"POSTO=0\n", {}, "till7", IdentityResult::PostoNotSet, 0, 0},
        {"POSTO=0\n", {6, 0}, "till7", IdentityResult::Known, 6, 0},
    };
    for (const Case& c : cases) {
        Load(c.settings);
        // Clears the identity found in the case before, so that no field can pass on an old value.
        ThisTerminal = TerminalIdentity();
        IdentityResult result = DetermineTerminalIdentity(c.command_line, c.host);
        EXPECT_EQ(result, c.result) << c.settings << c.host;
        if (result != IdentityResult::Known) continue;
        EXPECT_EQ(ThisTerminal.number, c.terminal) << c.settings << c.host;
        EXPECT_EQ(ThisTerminal.network, c.network) << c.settings << c.host;
        EXPECT_EQ(ThisTerminal.IsMaster(), c.terminal == 1);
        EXPECT_EQ(ThisTerminal.name, String::Format("Terminal %d", c.terminal));
    }
}

}  // namespace

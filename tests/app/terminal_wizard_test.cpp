/*
 * Checks how the RunWizard setting is read from settings text, and how it is switched off by
 * editing that text, which is then loaded again to prove that the written key is found.
 */
#include "app/backoffice/terminal_wizard.h"

#include <gtest/gtest.h>

#include "foundation/settings/ini_file.h"

namespace {

TEST(TerminalWizard, ComesUntilTheSettingSwitchesItOff) {
    struct Case {
        const char* settings;
        bool wanted;
    };
    // A missing key counts as switched on, and so does a zero under another key. The word "no"
    // switches off just as 0 does.
    for (const Case& c : {Case{"", true}, Case{"RunWizard=1\r\n", true}, Case{"RunWizard=0\r\n", false},
                          Case{"RunWizard=no\r\n", false}, Case{"Other=0\r\n", true}}) {
        IniFile settings;
        settings.LoadText(c.settings);
        EXPECT_EQ(TerminalWizardWanted(settings), c.wanted) << c.settings;
    }
}

// The key goes before the first section, where the terminal's own settings are read, and nothing
// else of the file changes.
TEST(TerminalWizard, SwitchingOffKeepsTheFileAndStaysOutOfItsSections) {
    struct Case {
        const char* before;
        const char* after;
    };
    for (const Case& c : {
             Case{"", "3.RunWizard=0\r\n"},
             Case{"; a comment\r\nA=1\r\n", "; a comment\r\nA=1\r\n3.RunWizard=0\r\n"},
             Case{"A=1", "A=1\r\n3.RunWizard=0\r\n"},
             Case{"A=1\r\n[Company]\r\nName=Bar\r\n", "A=1\r\n3.RunWizard=0\r\n[Company]\r\nName=Bar\r\n"},
             Case{"[Company]\nName=Bar\n", "3.RunWizard=0\r\n[Company]\nName=Bar\n"},
         }) {
        // The number 3 becomes the key's prefix. A last line without a line end gets one first,
        // otherwise "A=1" would run into the new key.
        const String text = WithTerminalWizardOff(c.before, 3);
        EXPECT_EQ(text.View(), std::string_view(c.after)) << c.before;
        IniFile settings;
        settings.LoadText(text.View());
        EXPECT_EQ(settings.GetText("3.RunWizard").View(), "0") << c.before;
    }
}

}  // namespace

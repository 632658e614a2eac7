#include <sstream>

#include "data/catalogue/parameter_records.h"
#include "foundation/settings/terminal_identity.h"
#include "input_fixture.h"
#include "support/site_tables.h"
#include "ui/graphics/graphics_environment.h"

namespace {

constexpr const char* kLayout =
    "Test layout\n"
    "ignored\n"
    "2,1,21,40.\n"      // '1', shifted 0x21 '!', alternate 0x40 '@'
    "30,a,A,.\n"        // no alternate
    "18,e,E,20AC.\n"    // AltGr gives the euro sign
    "26,0301,0300,.\n"  // dead acute, dead grave
    "57,20,20,.\n"      // space
    "0x2C,m,M,.\n"      // hexadecimal key number
    "200,x,X,.\n"       // outside the table: skipped
    "31,s\n"            // fewer than four fields: skipped
    "end of the table\n"
    "32,d,D,.\n";

class KeyboardTest : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        PrimaryLayout().LoadText(kLayout);
    }
};

TEST_F(KeyboardTest, LayoutLinesGiveHexadecimalCodesSingleCharactersAndStopAtTheFirstOtherLine) {
    const KeyboardLayout& l = PrimaryLayout();
    EXPECT_EQ(l[2].plain, uint32_t{'1'});
    EXPECT_EQ(l[2].shifted, 0x21u);
    EXPECT_EQ(l[2].alternate, 0x40u);
    EXPECT_EQ(l[30].plain, uint32_t{'a'});
    EXPECT_EQ(l[30].alternate, 0u);
    EXPECT_EQ(l[18].alternate, 0x20ACu);
    EXPECT_EQ(l[0x2C].plain, uint32_t{'m'});
    EXPECT_EQ(l[31].plain, 0u);
    EXPECT_EQ(l[32].plain, 0u);
}

TEST_F(KeyboardTest, TranslatesPressesWithModifiersAndIgnoresReleases) {
    Type({30, 30 | 0x80});                             // a
    Type({42, 30, 30 | 0x80, 42 | 0x80});              // Shift+a
    Type({0xE0, 56, 18, 18 | 0x80, 0xE0, 56 | 0x80});  // AltGr+e
    Type({29, 2, 2 | 0x80, 29 | 0x80});                // Ctrl+1
    const std::vector<KeyEvent> keys = TakeKeys();
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], (KeyEvent{30, 'a'}));
    EXPECT_EQ(keys[1], (KeyEvent{0x11E, 'A'}));
    EXPECT_EQ(keys[2], (KeyEvent{0x200 | 18, UnicodeToProgram(0x20AC)}));
    EXPECT_EQ(keys[3], (KeyEvent{0x400 | 2, '1'}));
    EXPECT_EQ(FirstPressedKey(), -1);
}

TEST_F(KeyboardTest, ExtendedEnterIsEnterAndFakeShiftsAroundPrintScreenAreDropped) {
    Type({0xE0, 0x1C, 0xE0, 0x9C});
    Type({0xE0, 42, 0xE0, 55, 0xE0, 55 | 0x80, 0xE0, 42 | 0x80});
    Type({0xE0, 72, 0xE0, 72 | 0x80});  // arrow up
    Type({89, 89 | 0x80});              // above 88: ignored
    const std::vector<KeyEvent> keys = TakeKeys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], (KeyEvent{28, 13}));
    EXPECT_EQ(keys[1], (KeyEvent{155, 0}));
    EXPECT_EQ(keys[2], (KeyEvent{172, 0}));
    EXPECT_EQ(KeyState[kKeyLeftShift], 0);
}

TEST_F(KeyboardTest, DeadKeysComposeWithTheNextCharacterAndCapsLockSwapsCase) {
    Type({26, 26 | 0x80, 30, 30 | 0x80});                                // acute + a
    Type({42, 26, 26 | 0x80, 42 | 0x80, 30, 30 | 0x80});                 // grave + a
    Type({58, 58 | 0x80, 30, 30 | 0x80, 42, 30, 30 | 0x80, 42 | 0x80});  // Caps Lock: A, then Shift: a
    const std::vector<KeyEvent> keys = TakeKeys();
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[0].character, UnicodeToProgram(0xE1));
    EXPECT_EQ(keys[1].character, UnicodeToProgram(0xE0));
    EXPECT_EQ(keys[2].code, kKeyCapsLock);
    EXPECT_EQ(keys[3].character, 'A');
    EXPECT_EQ(keys[4].character, 'a');
    EXPECT_EQ(KeyboardLeds(), kLedNumLock | kLedCapsLock);
}

// What a dead key gives with the key after it: the accented letter when the program's page has
// one, the accent itself before a space, and otherwise the accent and then the key, each a key of
// its own (the accent's code is the dead key's). The page has no acute accent alone: the
// apostrophe stands for it.
TEST_F(KeyboardTest, ADeadKeyWithASpaceOrALetterItDoesNotTakeGivesTheAccent) {
    struct Case {
        const char* what;
        std::vector<int> scancodes;
        std::vector<KeyEvent> keys;
    };
    const int acute = '\'';
    const Case cases[] = {
        {"acute + e", {26, 26 | 0x80, 18, 18 | 0x80}, {{18, UnicodeToProgram(0xE9)}}},
        {"acute + space", {26, 26 | 0x80, 57, 57 | 0x80}, {{57, acute}}},
        {"grave + space", {42, 26, 26 | 0x80, 42 | 0x80, 57, 57 | 0x80}, {{57, '`'}}},
        // Unicode has an m with acute, the program's page none; there is no m with grave at all.
        {"acute + m", {26, 26 | 0x80, 0x2C, 0x2C | 0x80}, {{26, acute}, {0x2C, 'm'}}},
        {"grave + M",
         {42, 26, 26 | 0x80, 0x2C, 0x2C | 0x80, 42 | 0x80},
         {{0x100 | 26, '`'}, {0x100 | 0x2C, 'M'}}},
        {"acute + 1", {26, 26 | 0x80, 2, 2 | 0x80}, {{26, acute}, {2, '1'}}},
        // A second dead key types the first accent; the second waits for its own letter.
        {"acute + grave + a",
         {26, 26 | 0x80, 42, 26, 26 | 0x80, 42 | 0x80, 30, 30 | 0x80},
         {{26, acute}, {30, UnicodeToProgram(0xE0)}}},
    };
    for (const Case& c : cases) {
        for (const int s : c.scancodes) RecordScancode(static_cast<uint8_t>(s));
        Drain();
        EXPECT_EQ(TakeKeys(), c.keys) << c.what;
    }
    // Nothing is left waiting: the next letter is plain.
    Type({30, 30 | 0x80});
    EXPECT_EQ(TakeKeys(), (std::vector<KeyEvent>{{30, 'a'}}));
}

TEST_F(KeyboardTest, InjectedScancodesComeFirstAndBypassTheRing) {
    RecordScancode(30);
    InjectScancode(2);
    ASSERT_TRUE(KeyboardProcessStep());
    EXPECT_EQ(Keys().Peek().character, '1');
    EXPECT_EQ(Scancodes().Unread(), 1);
}

TEST_F(KeyboardTest, ShortcutsTakeAScreenshotOrRaiseTheExitRequest) {
    std::vector<bool> shots;
    InputLink link;
    link.screenshot = [&](bool whole) { shots.push_back(whole); };
    SetInputLink(link);
    Type({42, 29, 56, 25, 25 | 0x80, 17, 17 | 0x80, 56 | 0x80, 29 | 0x80, 42 | 0x80});
    EXPECT_EQ(shots, (std::vector<bool>{true, false}));
    EXPECT_FALSE(ExitRequested);
    Type({29, 56, 1});
    EXPECT_TRUE(ExitRequested);
}

TEST_F(KeyboardTest, TheRingDropsThe257thKeyAndUngetOnAFullRing) {
    for (int i = 0; i < 256; ++i) PushKeyRaw(30, i);
    PushKeyRaw(31, 0);
    UngetKey(32, 0);
    EXPECT_EQ(Keys().Count(), 256);
    EXPECT_EQ(Keys().Peek(), (KeyEvent{30, 0}));
    ClearKeys();
    PushKeyRaw(30, 'a');
    UngetKey(31, 'b');
    EXPECT_EQ(GetKey(), (KeyEvent{31, 'b'}));
    EXPECT_EQ(GetKey(), (KeyEvent{30, 'a'}));
    EXPECT_FALSE(KeyAvailable());
}

TEST_F(KeyboardTest, MacrosReplaceTheirKeyWhileEnabled) {
    KeyMacro macro;
    macro.key = 59;
    macro.count = 2;
    macro.entries[0] = {30, 'a'};
    macro.entries[1] = {28, 13};
    SetKeyMacros({macro});
    PushKey(59, 0);
    EXPECT_EQ(TakeKeys(), (std::vector<KeyEvent>{{30, 'a'}, {28, 13}}));
    KeyMacrosEnabled = false;
    PushKey(59, 0);
    EXPECT_EQ(TakeKeys(), (std::vector<KeyEvent>{{59, 0}}));
}

TEST_F(KeyboardTest, KeyNamesAndCharactersFollowTheLayout) {
    EXPECT_EQ(KeyName(0x400 | 59), "Ctrl+F1");
    EXPECT_EQ(KeyName(0x100 | 0x200 | 30), "Shift+Alt+A");
    EXPECT_EQ(KeyName(183), "Del");
    EXPECT_EQ(KeyName(40), "");
    EXPECT_EQ(KeyChar(0x100 | 2), '!');
    EXPECT_EQ(KeyChar(0x200 | 30), 0);
    EXPECT_EQ(KeyChar(100), 0);
    EXPECT_EQ(FindKeyForChar('A'), 30);
    EXPECT_EQ(FindKeyForChar('z'), 0);
}

TEST_F(KeyboardTest, TerminalLayoutValuesChooseFileAndOnScreenKeyboard) {
    struct Case {
        int ttec;
        const char* file;
        bool on_screen;
    };
    for (const Case& c : {Case{0, "config\\orvtsc00.500", true}, Case{3, "config\\orvtsc00.502", false},
                          Case{60, "config\\orvtsc00.540", true}, Case{50, "config\\orvtsc00.549", false}}) {
        const KeyboardChoice choice = ChooseKeyboard(c.ttec);
        EXPECT_EQ(KeyboardLayoutPath(choice.layout_value), c.file) << c.ttec;
        EXPECT_EQ(choice.on_screen, c.on_screen) << c.ttec;
    }
}

TEST_F(KeyboardTest, TheTerminalsOnScreenKeyboardAlsoTurnsTheFocusFramesOff) {
    // Focus changes do not repaint while the on-screen keyboard is in use, so a frame drawn then
    // would stay behind on the screen.
    SiteTables tables;
    TerminalRecord terminal;
    terminal.mpos_codg = ThisTerminal.number;
    for (int ttec : {0, 3}) {
        terminal.mpos_ttec = ttec;
        tables.Put(terminal);
        ApplyTerminalInputSettings();
        EXPECT_EQ(Graphics().onscreen_keyboard, OnScreenKeyboard) << ttec;
        EXPECT_EQ(Graphics().onscreen_keyboard, ttec == 0) << ttec;
    }
    OnScreenKeyboard = false;
    Graphics().onscreen_keyboard = false;
}

TEST_F(KeyboardTest, AnUnreadableLayoutFileKeepsTheLayoutButKeyZero) {
    Write("config/orvtsc00.500", "t\n\n0,z,Z,.\n");
    ASSERT_TRUE(LoadKeyboardLayout(PrimaryLayout(), 1));
    EXPECT_EQ(PrimaryLayout()[0].plain, uint32_t{'z'});
    EXPECT_FALSE(LoadKeyboardLayout(PrimaryLayout(), 7));
    EXPECT_EQ(PrimaryLayout()[0].plain, 0u);
    EXPECT_EQ(PrimaryLayout()[30].plain, uint32_t{'a'});
}

TEST_F(KeyboardTest, ScancodesAreLoggedExceptWhileAPasswordIsEdited) {
    Write("log.ini", "ClassDEBUG=4\n[1]\nFileName=-\n");
    LogInit();
    SetLogFlowEcho(false);
    testing::internal::CaptureStdout();
    RecordScancode(30);
    PasswordEditing = true;
    RecordScancode(31);
    RecordScancode(31 | 0x80);
    PasswordEditing = false;
    RecordScancode(30 | 0x80);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("keyboard scancode 1 30"), std::string::npos);
    EXPECT_NE(out.find("keyboard scancode 0 30"), std::string::npos);
    EXPECT_EQ(out.find("scancode 1 31"), std::string::npos);
    EXPECT_EQ(out.find("scancode 0 31"), std::string::npos);
}

TEST_F(KeyboardTest, ShippedLayoutsTypeTheirCharactersAndDeadKeys) {
    const char* dir = std::getenv("ORVANTO_CONFIG_DIR");
    ASSERT_NE(dir, nullptr);
    auto load = [&](const char* name) {
        std::ifstream in(std::string(dir) + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        ASSERT_FALSE(text.str().empty()) << name;
        PrimaryLayout().Clear();
        PrimaryLayout().LoadText(text.str());
    };
    load("orvtsc00.500");
    Type({57, 57 | 0x80, 55, 55 | 0x80, 51, 51 | 0x80, 83, 83 | 0x80, 42, 3, 3 | 0x80, 42 | 0x80});
    EXPECT_EQ(TakeKeys().size(), 5u);
    EXPECT_EQ(KeyChar(57), ' ');
    EXPECT_EQ(KeyChar(55), '*');
    EXPECT_EQ(KeyChar(51), ',');
    EXPECT_EQ(KeyChar(83), '.');
    EXPECT_EQ(KeyChar(0x100 | 3), '@');
    load("orvtsc00.501");
    Type({43, 43 | 0x80, 30, 30 | 0x80, 39, 39 | 0x80});  // tilde + a, c cedilla
    std::vector<KeyEvent> keys = TakeKeys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].character, UnicodeToProgram(0xE3));
    EXPECT_EQ(keys[1].character, UnicodeToProgram(0xE7));
    load("orvtsc00.502");
    Type({40, 40 | 0x80, 18, 18 | 0x80, 39, 39 | 0x80});  // acute + e, n tilde
    keys = TakeKeys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].character, UnicodeToProgram(0xE9));
    EXPECT_EQ(keys[1].character, UnicodeToProgram(0xF1));
    // Every key of every layout types a character of the program's page.
    for (const char* name : {"orvtsc00.500", "orvtsc00.501", "orvtsc00.502"}) {
        load(name);
        for (int k = 0; k < KeyboardLayout::kKeys; ++k) {
            const KeyLayoutEntry& e = PrimaryLayout()[k];
            for (const uint32_t c : {e.plain, e.shifted, e.alternate}) {
                if (c && !IsCombiningMark(c)) {
                    EXPECT_NE(UnicodeToProgram(c), kNoCharacterByte) << name << " key " << k;
                }
            }
        }
    }
}

}  // namespace

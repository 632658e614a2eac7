// KeyboardPanel: layouts, latched modifiers and the scancodes that presses inject.
#include "ui/components/keyboard_panel.h"

#include "component_fixture.h"

namespace {

class KeyboardPanelTest : public ComponentFixture {
  protected:
    // The centre of the first key with a scancode.
    static std::pair<int, int> KeyCentre(const KeyboardPanel& panel, int scancode) {
        for (const PanelKey& key : panel.Keys())
            if (key.scancode == scancode)
                return {panel.x1 + key.column * CellWidth + key.width * CellWidth / 2,
                        panel.y1 + key.row * CellHeight + key.height * CellHeight / 2};
        ADD_FAILURE() << "no key " << scancode;
        return {0, 0};
    }
    static void Tap(KeyboardPanel& panel, int scancode) {
        auto [x, y] = KeyCentre(panel, scancode);
        EXPECT_EQ(panel.Press(x, y, 0), -1);
    }
    static std::vector<int> Injected() {
        std::vector<int> codes(InjectedScancodes().begin(), InjectedScancodes().end());
        InjectedScancodes().clear();
        return codes;
    }
};

TEST_F(KeyboardPanelTest, LayoutsHaveTheirSizes) {
    Window window(0, 0, 76, 30, "sizes");
    struct Case {
        int layout;
        int width, height;
    } cases[] = {{kPanelWholeNumbers, 24, 24}, {kPanelNumbers, 30, 24}, {kPanelFull, 73, 25}};
    for (const Case& c : cases) {
        KeyboardPanel panel(&window, 0, 0, c.layout);
        EXPECT_EQ(panel.width, c.width) << c.layout;
        EXPECT_EQ(panel.height, c.height) << c.layout;
        EXPECT_EQ(panel.flags, kEnabled | kVisible);
    }
    SetUpScreen(true);
    Window turned(0, 0, 60, 30, "turned");
    KeyboardPanel panel(&turned, 0, 0, kPanelFull);
    EXPECT_EQ(panel.width, 60);
    EXPECT_EQ(panel.height, 20);
}

TEST_F(KeyboardPanelTest, ModifiersLatchUntilTheNextKey) {
    Window window(0, 0, 76, 30, "latch");
    window.show(false);
    KeyboardPanel panel(&window, 0, 0, kPanelFull);
    Tap(panel, 42);
    EXPECT_EQ(Injected(), (std::vector<int>{42}));
    auto [sx, sy] = KeyCentre(panel, 42);
    EXPECT_TRUE(panel.KeyBit(panel.KeyAt(sx, sy)));  // drawn pressed while latched
    Tap(panel, 30);
    EXPECT_EQ(Injected(), (std::vector<int>{30, 30 | 0x80, 42 | 0x80}));
    EXPECT_FALSE(panel.KeyBit(panel.KeyAt(sx, sy)));

    Tap(panel, 42);
    Tap(panel, 42);
    EXPECT_EQ(Injected(), (std::vector<int>{42, 42 | 0x80}));

    Tap(panel, 175);
    EXPECT_EQ(Injected(), (std::vector<int>{224, 75, 224, 75 | 0x80}));
    Tap(panel, 156);
    EXPECT_EQ(Injected(), (std::vector<int>{224, 56}));
}

TEST_F(KeyboardPanelTest, APressOutsideEveryKeySendsNothing) {
    Window window(0, 0, 76, 30, "outside");
    KeyboardPanel panel(&window, 0, 0, kPanelWholeNumbers);
    EXPECT_EQ(panel.Press(panel.x2 + 50, panel.y2 + 50, 0), -1);
    EXPECT_TRUE(Injected().empty());
    EXPECT_EQ(panel.KeyAt(panel.x1 - 1, panel.y1), -1);
}

TEST_F(KeyboardPanelTest, TheDestructorLetsGoOfLatchedKeys) {
    Window window(0, 0, 76, 30, "release");
    {
        KeyboardPanel panel(&window, 0, 0, kPanelFull);
        Tap(panel, 29);
        Tap(panel, 56);
        EXPECT_EQ(Injected(), (std::vector<int>{29, 56}));
    }
    EXPECT_EQ(Injected(), (std::vector<int>{29 | 0x80, 56 | 0x80}));
}

TEST_F(KeyboardPanelTest, KeysShowTheLayoutsCharacters) {
    PrimaryLayout().LoadText("layout\nheader\n30,a,A,.\n2,1,!,.\n26,0301,0300,.\n");
    Window window(0, 0, 76, 30, "labels");
    window.show(false);
    KeyboardPanel panel(&window, 0, 0, kPanelFull);
    Paint();
    EXPECT_TRUE(WasDrawn("A"));  // upper case of the plain character: shown alone
    EXPECT_FALSE(WasDrawn("a"));
    const DrawnText* one = Find("1");
    const DrawnText* bang = Find("!");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(bang, nullptr);
    EXPECT_EQ(one->y - bang->y, 14);
    EXPECT_TRUE(WasDrawn("'"));  // combining acute
    EXPECT_TRUE(WasDrawn("`"));
    EXPECT_TRUE(WasDrawn("Enter"));
}

}  // namespace

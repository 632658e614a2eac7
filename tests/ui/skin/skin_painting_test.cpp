// The shipped skin on the window fixture's screen: skinned buttons and table buttons, inactive
// windows, and incremental repaints that match a full one with round, translucent frame corners.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "../components/component_fixture.h"
#include "foundation/settings/program_settings.h"
#include "ui/components/button.h"
#include "ui/graphics/palette.h"
#include "ui/input/keyboard_layout.h"
#include "ui/skin/skin.h"
#include "ui/window/toolbar_state.h"

namespace {

// Paints windows, buttons and the toolbar with the shipped skin and checks both the pixels and the
// texts drawn. Window and button tests go through Paint or RefreshScreen and read the displayed
// pixels with At, whereas the toolbar tests call PaintToolbar on ScreenBitmap directly and
// therefore clear the list of drawn texts themselves. The skin is a member of the fixture and is
// installed by pointer, so it has to be detached again before the fixture is destroyed. The
// rolling clock functions are tested without a screen.
class SkinnedScreen : public ComponentFixture {
  protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        const char* dir = std::getenv("ORVANTO_CONFIG_DIR");
        std::string prefix = std::string(dir != nullptr ? dir : "config") + "/orvtsc00.301@";
        // A fatal failure in SetUp skips the test body, so no test paints with a skin that failed
        // to load.
        ASSERT_TRUE(skin.Load(prefix.c_str(), ThemeColours{}, 0));
        SetWindowSkin(&skin);
        SetComponentSkin(&skin);
    }
    void TearDown() override {
        SetWindowSkin(nullptr);
        SetComponentSkin(nullptr);
        ComponentFixture::TearDown();
    }
    uint32_t At(int x, int y) const { return display_->Shown().Pixel32(x, y, 0); }

    Skin skin;
};

TEST_F(SkinnedScreen, ButtonsGetRoundCornersTheirLinesAndNoKeyName) {
    Window window(10, 10, 30, 20, "Skinned");
    // The backslash in a caption breaks the line, so Pay and Now are drawn as two texts, the first
    // above the second.
    Button pay(&window, 4, 4, 12, 8, "Pay\\Now", 5, ButtonGlyphWord(50), 28);
    window.show(false);
    Paint();
    const DrawnText* title = Find("Skinned");
    ASSERT_NE(title, nullptr) << "the title is drawn in the skin's caption style";
    EXPECT_EQ(title->colour, 215);
    const DrawnText* first = Find("Pay");
    const DrawnText* second = Find("Now");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_LT(first->y, second->y);
    EXPECT_EQ(first->colour, 255);
    const TextStyle* hotkey = skin.FindStyle("hotkey");
    ASSERT_NE(hotkey, nullptr) << "a style without layers is still a style";
    EXPECT_TRUE(hotkey->layers.empty());
    EXPECT_FALSE(WasDrawn(KeyName(28).CStr())) << "the hotkey style without layers hides key names";
    // The corner shows the window body; the face differs from it.
    EXPECT_EQ(At(pay.x1, pay.y1), At(pay.x1 - 2, pay.y1 - 2));
    EXPECT_NE(At((pay.x1 + pay.x2) / 2, pay.y1 + 2 * CellHeight), At(pay.x1 - 2, pay.y1 - 2));
}

TEST_F(SkinnedScreen, TableButtonsShowNameAndWrappedTextOnlyForTableWords) {
    Window window(5, 5, 40, 30, "Tables");
    Button bill(&window, 2, 2, 10, 6, "T12\\party of four by the window", 6, 3, 0);
    Button fresh(&window, 14, 2, 10, 6, "T13\\free today", 7, 2, 0);
    // Both buttons get the same type; the colour words 3 and 2 decide whether the two-part form is
    // used.
    bill.SetType(kButtonTwoPart);
    fresh.SetType(kButtonTwoPart);
    window.show(false);
    Paint();
    const DrawnText* name = Find("T12");
    ASSERT_NE(name, nullptr);
    // Where the text wraps depends on the width, so any piece below the name that contains party
    // will do.
    bool wrapped = false;
    for (const DrawnText& d : drawn)
        wrapped = wrapped || (d.y > name->y && d.text.find("party") != std::string::npos);
    EXPECT_TRUE(wrapped);
    // Word 2 is an ordinary button, its caption lines as they stand in white (not navy word 2).
    const DrawnText* ordinary = Find("free today");
    ASSERT_NE(ordinary, nullptr);
    EXPECT_EQ(ordinary->colour, 255);
}

TEST_F(SkinnedScreen, InactiveWindowsAreVeiled) {
    Window lower(2, 2, 30, 20, "Lower");
    Window upper(40, 30, 20, 10, "Upper");
    lower.show(false);
    Paint();
    // A point inside the lower window that the upper one, from column 40 on, does not cover, so
    // only the loss of activity can change it.
    int x = CellX(lower.left + 10), y = CellY(lower.top + 10);
    uint32_t active = At(x, y);
    upper.show(true);
    Paint();
    ASSERT_FALSE(lower.active);
    uint32_t veiled = At(x, y);
    EXPECT_NE(active, veiled);
    EXPECT_LT(veiled & 0xFF, active & 0xFF);
}

TEST_F(SkinnedScreen, IncrementalRepaintsEqualAFullOne) {
    Paint();
    // A fixed seed repeats the same steps in each run, so a failing step number can be reproduced.
    std::mt19937 random(7);
    std::vector<std::unique_ptr<Window>> windows;
    for (int i = 0; i < 8; ++i)
        windows.push_back(std::make_unique<Window>(i * 7, i * 5, 12 + i * 2, 8 + i, "Window"));
    for (int step = 0; step < 120; ++step) {
        Window& window = *windows[random() % windows.size()];
        switch (random() % 4) {
            case 0:
                window.show(random() % 2 == 0);
                break;
            case 1:
                window.hide();
                break;
            case 2:
                window.MoveTo(static_cast<int>(random() % 50), static_cast<int>(random() % 40), false);
                break;
            default:
                window.SetCaption(step % 2 == 0 ? "Short" : "A much longer caption");
                break;
        }
        (void)RefreshScreen();
        // Compared after steps 9, 19 and so on to 119, twelve times in all; in between, ten
        // incremental repaints pile up, so that a leftover has time to show.
        if (step % 10 == 9) {
            ASSERT_FALSE(FullRepaintChangesScreen()) << "step " << step;
        }
    }
    for (auto& window : windows) window->hide();
}

}  // namespace

namespace {

TEST_F(SkinnedScreen, ToolbarShowsEnabledButtonsTheConsoleAndTheLogo) {
    for (int n = 0; n < 7; ++n) SetToolbarButtonState(n, n == 2, n != 4, true);
    Bitmap& screen = ScreenBitmap;
    screen.ResetClip();
    // White is the marker for untouched pixels: inside the toolbar none may remain, and just left
    // of it they must.
    screen.Clear(kWhite);
    drawn.clear();
    ASSERT_TRUE(skin.PaintToolbar(screen, 65, 0, 15, 60));
    EXPECT_TRUE(WasDrawn("Tables"));
    const DrawnText* last = Find("Halvex");
    ASSERT_NE(last, nullptr);
    Rgb caption = PaletteRgb(last->colour);
    EXPECT_LT(caption.red + caption.green + caption.blue, 150) << "the last caption is dark";
    // Button 7 has its own, recoloured pictures: a light face among the dark ones.
    auto brightness = [&](int row) {
        Rgb face = screen.GetRGB(CellX(65) + 3, CellY(row));
        return face.red + face.green + face.blue;
    };
    // Buttons are 7 rows high, so row 43 lies in the seventh button (rows 42 to 48) and row 36 in
    // the sixth (35 to 41).
    EXPECT_GT(brightness(43), 450);
    EXPECT_LT(brightness(36), 300);
    EXPECT_FALSE(WasDrawn("Cashier")) << "a disabled button shows no caption";
    EXPECT_FALSE(WasDrawn(KeyName(ToolbarHotkeys[6]).CStr())) << "the skin hides key names";
    EXPECT_TRUE(WasDrawn("Network"));
    EXPECT_TRUE(WasDrawn("2018.0"));
    // Every pixel of the toolbar area is painted.
    for (int y = 0; y < ScreenHeight; y += 3)
        for (int x = CellX(65); x < ScreenWidth; x += 3)
            ASSERT_NE(screen.GetRGB(x, y), (Rgb{255, 255, 255})) << x << "," << y;
    // Nothing outside it.
    EXPECT_EQ(screen.GetRGB(CellX(65) - 1, 10), (Rgb{255, 255, 255}));
}

TEST_F(SkinnedScreen, ConsoleShowsTheStatusIndicatorAndKeepsTheTimeWithLockClock) {
    Bitmap& screen = ScreenBitmap;
    screen.ResetClip();
    // Without LockClock the clock may be showing the weekday or the date, which have no colon, and
    // the search below would depend on the moment.
    ProgramSettings.SetInt(1, "LockClock");
    ToolbarStatusIcon = kStatusError;
    drawn.clear();
    ASSERT_TRUE(skin.PaintToolbar(screen, 65, 0, 15, 60));
    ProgramSettings.SetInt(0, "LockClock");
    ToolbarStatusIcon = kStatusNone;
    EXPECT_TRUE(WasDrawn("ERROR"));
    bool time_shown = false;
    for (const DrawnText& text : drawn) time_shown = time_shown || text.text.find(':') != std::string::npos;
    EXPECT_TRUE(time_shown);
    drawn.clear();
    ASSERT_TRUE(skin.PaintToolbar(screen, 65, 0, 15, 60));
    EXPECT_FALSE(WasDrawn("ERROR"));
}

// The text changes every 500 ticks in the order time, weekday, date, weekday, so the cycle is 2000
// ticks long; 499 is the last tick of the time and 500 the first of the weekday.
TEST(RollingClock, AlternatesTimeWeekdayAndDateAndRollsInAndOut) {
    const DayNumber day = DateToDay(2026, 12, 28);  // a Monday
    const String time("9:05");
    const String mon(WeekDayName(1, false));
    struct Case {
        int64_t ticks;
        const char* text;
    };
    for (const Case& c : {Case{0, "9:05"}, Case{499, "9:05"}, Case{500, mon.CStr()}, Case{1000, "28 / 12"},
                          Case{1500, mon.CStr()}, Case{2000, "9:05"}})
        EXPECT_EQ(RollingClockText(c.ticks, time, day), String(c.text)) << c.ticks;
    // Nothing at the turn, narrow over the first and last ten steps of 5 ticks, full between.
    EXPECT_EQ(RollingClockWidth(500, 100), 0);
    // 505 is one step of 5 ticks after the turn and 520 is four, hence the narrower width at 505;
    // from 550, ten steps in, the full 100 is reached.
    EXPECT_GT(RollingClockWidth(505, 100), 0);
    EXPECT_LT(RollingClockWidth(505, 100), RollingClockWidth(520, 100));
    EXPECT_EQ(RollingClockWidth(550, 100), 100);
    EXPECT_EQ(RollingClockWidth(800, 100), 100);
    // On the way out the text narrows again: 995 is one step before the next turn, 960 is eight.
    EXPECT_LT(RollingClockWidth(995, 100), RollingClockWidth(960, 100));
}

}  // namespace

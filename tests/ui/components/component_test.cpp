// The component base, Button and the small kinds, on a shown window of the memory screen.
#include <algorithm>
#include <cstdlib>

#include "ui/components/bar.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/color_box.h"
#include "ui/components/component_skin.h"
#include "ui/components/draw_panel.h"
#include "ui/components/label.h"
#include "ui/components/paint_box.h"
#include "ui/components/text_wrap.h"
#include "ui/fonts/fonts.h"

#include "component_fixture.h"

namespace {

class ComponentTest : public ComponentFixture {};

TEST_F(ComponentTest, CellsBecomePixelsOfTheClientArea) {
    Window window(5, 5, 40, 30, "geometry");
    window.MoveTo(-1, -3, true);  // client cell (0, 0) is screen cell (0, 0)
    Button button(&window, 1, 2, 10, 6, "x", 1, -1, 0);
    EXPECT_EQ(button.x1, 10);
    EXPECT_EQ(button.x2, 109);
    EXPECT_EQ(button.y1, 20);
    EXPECT_EQ(button.y2, 79);
    EXPECT_EQ(button.colour, 255);  // -1 at creation
    EXPECT_EQ(button.flags & ~kFocused, kFocusable | kEnabled | kVisible);
}

TEST_F(ComponentTest, LayersDecideVisibility) {
    Window window(5, 5, 40, 30, "layers");
    Button everywhere(&window, 0, 0, 6, 6, "a", 1, 255, 0);
    Button third(&window, 10, 0, 6, 6, "b", 2, 255, 0);
    third.SetLayer(3);
    window.SetActiveLayer(1);
    EXPECT_TRUE(everywhere.IsVisible());
    EXPECT_FALSE(third.IsVisible());
    window.SetActiveLayer(3);
    EXPECT_TRUE(third.IsVisible());
    // Detached: only layer 0 can be visible.
    Button loose;
    loose.flags = kVisible;
    EXPECT_TRUE(loose.IsVisible());
    loose.layer = 2;
    EXPECT_FALSE(loose.IsVisible());
}

TEST_F(ComponentTest, RedundantChangesRepaintNothingAndRealOnesRepaintBothAreas) {
    Window window(5, 5, 40, 30, "changes");
    window.show(false);
    Button button(&window, 0, 0, 6, 6, "a", 1, 255, 0);
    Paint();
    button.SetDimensions(0, 0, 6, 6);
    button.SetCaption("a");
    button.Enable();
    button.SetVisibleState(true);
    EXPECT_FALSE(AnyDirty());

    button.MoveTo(20, 10);
    const int old_column = 0 + 5 + 1, new_column = 20 + 5 + 1, row = 5 + 3;
    EXPECT_TRUE(IsDirty(old_column, row));
    EXPECT_TRUE(IsDirty(new_column, row + 10));
    EXPECT_FALSE(window.map_valid);

    ClearDirty();
    button.Hide();
    EXPECT_TRUE(IsDirty(new_column, row + 10));  // the old area, painted while still visible
    ClearDirty();
    button.Hide();
    EXPECT_FALSE(AnyDirty());
    EXPECT_FALSE(FullRepaintChangesScreen());
}

TEST_F(ComponentTest, ADisabledComponentFadesTowardWhatLiesBelow) {
    Window window(5, 5, 40, 30, "fade");
    window.show(false);
    Bevel bevel(&window, 2, 2, 6, 6, 0, 1);
    Paint();
    const Rgb under = ScreenBitmap.GetRGB(bevel.x1 + 20, bevel.y1 + 20);
    Box marker(window, 2, 2, 6, 6, 30);  // a colour to fade
    Paint();
    const Rgb plain = ScreenBitmap.GetRGB(bevel.x1 + 20, bevel.y1 + 20);
    marker.flags &= ~kEnabled;
    marker.background = under.red << 16 | under.green << 8 | under.blue;
    ScreenBitmap.ResetClip();
    ScreenBitmap.FillRect(marker.x1, marker.y1, marker.x2, marker.y2, 30);
    marker.DrawDisabled();
    const Rgb faded = ScreenBitmap.GetRGB(bevel.x1 + 20, bevel.y1 + 20);
    EXPECT_NEAR(faded.red, (plain.red + under.red) / 2, 1);
    EXPECT_NEAR(faded.blue, (plain.blue + under.blue) / 2, 1);
}

TEST_F(ComponentTest, HotkeyLabelsAreLeftOutWithTheOnScreenKeyboardAndTheTinyMode) {
    int shades = 0;
    ComponentFonts fonts{nullptr, nullptr, nullptr, nullptr,
                         [&](Bitmap&, int, int, int, int, const char*, int) { ++shades; }};
    SetComponentFonts(fonts);
    Window window(5, 5, 40, 30, "keys");
    Button button(&window, 0, 0, 6, 6, "a", 1, 255, 59);
    button.DrawHotkey(50, 50);
    EXPECT_EQ(shades, 2);
    OnScreenKeyboard = true;
    button.DrawHotkey(50, 50);
    OnScreenKeyboard = false;
    DisplayModeIndex = kTinyDisplayMode;
    button.DrawHotkey(50, 50);
    DisplayModeIndex = 1;
    button.hotkey = 0;
    button.DrawHotkey(50, 50);
    EXPECT_EQ(shades, 2);
}

TEST(ButtonCaptionTest, BadgesFollowTheirPrefixes) {
    struct Case {
        const char* caption;
        bool second_badges;
        const char* text;
        int count;
        int second;
    } cases[] = {
        {"!3!Cola", false, "Cola", 3, 0},
        {"!3!#7#Cola", true, "Cola", 3, 7},
        {"!3!#7#Cola", false, "#7#Cola", 3, 0},
        {"#7#Cola", true, "Cola", 0, 7},
        {"#7#Cola", false, "#7#Cola", 0, 0},
        {"!3Cola", true, "!3Cola", 0, 0},  // no second '!'
        {"#7Cola", true, "#7Cola", 0, 0},
        {"Plain\\Two", true, "Plain\\Two", 0, 0},
        {"!", true, "!", 0, 0},
    };
    for (const Case& c : cases) {
        ButtonCaption parsed = ParseButtonCaption(c.caption, c.second_badges);
        EXPECT_STREQ(parsed.text.Data(), c.text) << c.caption;
        EXPECT_EQ(parsed.count_badge, c.count) << c.caption;
        EXPECT_EQ(parsed.second_badge, c.second) << c.caption;
    }
}

TEST_F(ComponentTest, ButtonPressesFollowTheirType) {
    Window window(5, 5, 40, 30, "press");
    window.show(false);
    Button plain(&window, 0, 0, 6, 6, "a", 11, 255, 0);
    Button toggle(&window, 6, 0, 6, 6, "b", 12, 255, 0);
    Button radio(&window, 12, 0, 6, 6, "c", 13, 255, 0);
    toggle.SetType(kButtonToggle);
    radio.SetType(kButtonRadio);

    EXPECT_EQ(plain.Press(0, 0, 0), 11);
    EXPECT_EQ(plain.state, 0);  // up again after the release
    EXPECT_EQ(toggle.Press(0, 0, 0), 12);
    EXPECT_EQ(toggle.state, 1);
    EXPECT_EQ(toggle.Press(0, 0, 0), 12);
    EXPECT_EQ(toggle.state, 0);
    EXPECT_EQ(radio.Press(0, 0, 0), 13);
    EXPECT_EQ(radio.Press(0, 0, 0), -1);
    EXPECT_EQ(radio.state, 1);

    plain.Disable();
    EXPECT_EQ(plain.Press(0, 0, 0), -1);
    toggle.Enable();
    toggle.Hide();
    EXPECT_EQ(toggle.Press(0, 0, 0), -1);
    EXPECT_EQ(toggle.state, 0);
}

TEST_F(ComponentTest, OnlySkinnedOpaqueButtonsCoverCells) {
    Window window(5, 5, 40, 30, "opaque");
    Button skinned(&window, 0, 0, 6, 6, "a", 1, 255, 0);
    Button flat(&window, 6, 0, 6, 6, "b", 2, PlainButtonWord(20, 255), 0);
    CellRect rect;
    ASSERT_TRUE(skinned.OpaqueRect(rect));
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.width, 4);
    EXPECT_FALSE(flat.OpaqueRect(rect));
    skinned.SetTransparent(1);
    EXPECT_FALSE(skinned.OpaqueRect(rect));
}

TEST_F(ComponentTest, PlainButtonsDrawTheirLinesAndBadgesCentred) {
    Window window(5, 5, 40, 30, "lines");
    window.show(false);
    Button button(&window, 0, 0, 10, 6, "!3!Cola\\Zero", 1, PlainButtonWord(20, 255), 0);
    Paint();
    const DrawnText* first = Find("Cola");
    const DrawnText* second = Find("Zero");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->x, (button.x1 + button.x2) / 2);
    EXPECT_EQ(second->y - first->y, 12);
    EXPECT_EQ(first->y, (button.y1 + button.y2) / 2 - 6);
    EXPECT_TRUE(WasDrawn("3"));
    // The face is the plain colour, inside the frame.
    EXPECT_EQ(ScreenBitmap.GetRGB(button.x1 + 8, button.y1 + 8), PaletteRgb(20));
}

// A skin that counts what it is asked and answers whether it drew.
class CountingSkin : public ComponentSkin {
  public:
    bool PaintButton(Button&) override { return ++buttons, draws_buttons; }
    bool PaintTwoPartButton(Button&) override { return ++two_part, false; }
    bool PaintFrame(int, int, int, int, FrameState) override { return ++frames, false; }
    int LabelColor() const override { return 77; }
    int KeyboardColor() const override { return 5; }
    bool draws_buttons = true;
    int buttons = 0, two_part = 0, frames = 0;
};

TEST_F(ComponentTest, SkinnedButtonsGoToTheSkinAndFallBackToThePlainFrame) {
    CountingSkin skin;
    SetComponentSkin(&skin);
    EXPECT_EQ(SkinLabelColor(), 77);
    Window window(5, 5, 40, 30, "skin");
    window.show(false);
    Button button(&window, 0, 0, 10, 6, "Skinned", 1, ButtonGlyphWord(0), 0);
    Button flat(&window, 12, 0, 10, 6, "Flat", 2, PlainButtonWord(20, 255), 0);
    Paint();
    EXPECT_EQ(skin.buttons, 1);  // the plain look never asks
    EXPECT_FALSE(WasDrawn("Skinned"));
    EXPECT_TRUE(WasDrawn("Flat"));

    // Without button pictures the skin declines: the plain frame and the caption are drawn.
    skin.draws_buttons = false;
    button.SetType(kButtonTwoPart);
    Paint();
    EXPECT_EQ(skin.two_part, 1);
    EXPECT_TRUE(WasDrawn("Skinned"));
    const Rgb edge = ScreenBitmap.GetRGB(button.x1 + 2, button.y1 + 10);  // the lit side of the bevel
    const Rgb inside = ScreenBitmap.GetRGB(button.x1 + 20, button.y1 + 20);
    EXPECT_NE(edge, inside);
}

TEST_F(ComponentTest, LabelsSizeThemselvesOrWrapIntoTheirBox) {
    Window window(5, 5, 60, 40, "labels");
    Label tiny(&window, 0, 0, "ab", 2, -1, 0, 0);
    EXPECT_EQ(tiny.width, 2);
    EXPECT_EQ(tiny.height, 2);
    EXPECT_EQ(tiny.colour, SkinLabelColor());
    Label wide(&window, 0, 4, "a rather long text for one label", 2, 7, 0, 0);
    EXPECT_EQ(wide.width, (6 * 32 + 10 + 1) / 10);
    // A caption set through the base (as the window and the remote callers do) relays the label out.
    Component& as_component = tiny;
    as_component.SetCaption("abcdef");
    EXPECT_EQ(tiny.text, "abcdef");
    EXPECT_GT(tiny.width, 2);

    Label boxed(&window, 0, 10, "one two three four five six seven", 2, 7, 0, 0);
    boxed.SetBoundBox(10, 8, kAlignCentred);
    EXPECT_EQ(boxed.width, 10);
    EXPECT_GT(boxed.Lines().size(), 2u);
    window.show(false);
    Paint();
    const DrawnText* line = Find(boxed.Lines()[0].Data());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->x, (boxed.x1 + boxed.x2) / 2);
    EXPECT_EQ(line->y, (boxed.y1 + boxed.y2 - 12 * static_cast<int>(boxed.Lines().size())) / 2);
}

TEST_F(ComponentTest, WrappedLinesAlwaysAdvance) {
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"abc def", 100, {"abc def"}},
        {"abc def", 30, {"abc", "def"}},
        {"abcdef", 30, {"abcd", "ef"}},
        {"xyz", 3, {"x", "y", "z"}},  // one character alone reaches the width
        {"one|two\nthree", 200, {"one", "two", "three"}},
        {"", 50, {""}},
    };
    for (const Case& c : cases) {
        std::vector<String> lines = WrapTextLines(c.text, c.width, 2);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.text;
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_STREQ(lines[i].Data(), c.lines[i].c_str()) << c.text;
    }
}

TEST_F(ComponentTest, BarsFillByValue) {
    Window window(5, 5, 40, 30, "bars");
    Bar bar(&window, 0, 0, 20, 30, "", 100, 5);
    EXPECT_EQ(bar.height, 3);
    bar.SetValue(50);
    EXPECT_EQ(bar.FilledLength(180), 90);
    Bar empty(&window, 0, 5, 20, 30, "caption", 0, 5);
    EXPECT_EQ(empty.height, 5);
    empty.SetValue(50);
    EXPECT_EQ(empty.FilledLength(180), 0);
}

TEST_F(ComponentTest, CheckBoxesFlipAtOnce) {
    Window window(5, 5, 40, 30, "checks");
    window.show(false);
    CheckBox box(&window, 0, 0, 20, "Check", 44, 0);
    EXPECT_EQ(box.Press(0, 0, 0), 44);
    EXPECT_EQ(box.state, 1);
    ClearDirty();
    box.SetState(1);
    EXPECT_FALSE(AnyDirty());
    box.SetState(0);
    EXPECT_TRUE(AnyDirty());
    box.SetColor(0x1234);
    EXPECT_EQ(box.GetColor(), 0x34);
}

TEST_F(ComponentTest, PassiveKindsReportNothing) {
    Window window(5, 5, 40, 30, "passive");
    ColorBox read_only(&window, 0, 0, 20, 7, 3, 0);
    EXPECT_EQ(read_only.flags, kEnabled | kVisible);
    EXPECT_EQ(read_only.Press(0, 0, 0), -1);
    EXPECT_EQ(read_only.colour, 20);
    PaintBox bare(&window, 0, 5, 5, 5, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(bare.Press(0, 0, 0), -1);
    int presses = 0, releases = 0;
    PaintBox handled(
        &window, 0, 5, 5, 5, nullptr, [&](int, int) { ++presses; }, nullptr, [&](int, int) { ++releases; });
    EXPECT_EQ(handled.Press(3, 4, 0), 0);
    EXPECT_EQ(presses + releases, 2);
    DrawPanel panel(&window, 10, 0, 20, 20, 50, 8, nullptr);
    EXPECT_EQ(panel.MaxScroll(), 0);
    panel.SetScroll(30);
    EXPECT_EQ(panel.scroll, 0);
    panel.SetContentHeight(1000);
    panel.SetScroll(5000);
    EXPECT_EQ(panel.scroll, panel.MaxScroll());
    panel.SetContentHeight(100);
    EXPECT_EQ(panel.scroll, panel.MaxScroll());
}

}  // namespace

namespace {

class ColorPickerTest : public ComponentFixture {
  protected:
    FakeClock clock;
};

TEST_F(ColorPickerTest, CancelLeavesTheColourAndOkReportsTheCode) {
    Window window(5, 5, 40, 30, "picker");
    window.show(false);
    ColorBox box(&window, 0, 0, 20, 7, 6, 1);
    EXPECT_EQ(box.flags & ~kFocused, kFocusable | kEnabled | kVisible);
    PushKey(1, 27);  // Esc: Cancel's hotkey
    EXPECT_EQ(box.Press(0, 0, 0), -1);
    EXPECT_EQ(box.GetColor(), 20);
    PushKey(28, 13);  // Enter: OK
    EXPECT_EQ(box.Press(0, 0, 0), 7);
    EXPECT_EQ(box.GetColor(), CubeColorIndex(20) + 256);
}

}  // namespace

namespace {

// The shipped fonts instead of the recorder.
class RealFontsTest : public ComponentFixture {
  protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        SetComponentFonts({});
        InitFonts(std::getenv("ORVANTO_CONFIG_DIR"));
    }
    void TearDown() override {
        CloseFonts();
        ComponentFixture::TearDown();
    }
};

TEST_F(RealFontsTest, APlainButtonsCaptionIsCentredOnItsFace) {
    ASSERT_TRUE(FontsLoaded());
    Window window(5, 5, 40, 30, "fonts");
    window.show(false);
    Button button(&window, 2, 2, 16, 6, "Mm", 1, PlainButtonWord(0, 255), 0);
    Paint();
    // White ink of the caption on the black face.
    int left = ScreenWidth, right = -1, top = ScreenHeight, bottom = -1;
    for (int y = button.y1 + 5; y < button.y2 - 4; ++y)
        for (int x = button.x1 + 5; x < button.x2 - 4; ++x)
            if (ScreenBitmap.GetRGB(x, y).green > 200) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left);
    EXPECT_NEAR((left + right) / 2, (button.x1 + button.x2) / 2, 2);
    EXPECT_NEAR((top + bottom) / 2, (button.y1 + button.y2) / 2, 3);
    EXPECT_NEAR(right - left + 1, TextWidth(2, "Mm"), 3);
    // Labels size themselves from the real text.
    Label label(&window, 0, 20, "A label of some length", 2, -1, 0, 0);
    EXPECT_EQ(label.width, (TextWidth(2, "A label of some length") + CellWidth + 1) / CellWidth);
}

}  // namespace

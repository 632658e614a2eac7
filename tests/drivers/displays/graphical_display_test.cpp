/*
 * Drives the graphical customer display with raw byte messages and checks the shared screen state
 * they leave behind, then tests the rules for colours, playlists, layout, wrapping and times of
 * day as plain functions. A message enters through Control, where its first byte selects the lines
 * or the content; the result is read back from CustomerScreen(). That state and CompositorRunning
 * outlive a single test, so the fixture resets both around each test, while the tests without a
 * fixture reset the screen state themselves.
 */
#include "drivers/displays/graphical_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/config/device_config.h"
#include "devices/displays/customer_display.h"
#include "devices/displays/customer_screen_messages.h"
#include "drivers/displays/customer_screen.h"
#include "foundation/time/clocks.h"
#include "ui/window/compositor.h"

namespace {

// The length comes from the view, so a plain literal ends at its first zero byte. A message that
// contains a zero needs an explicit length, as in std::string_view("\x02\x00", 2).
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A lines message of count lines, each "left" a text of width characters.
std::vector<uint8_t> LinesMessage(int count, int width, uint8_t hold = 0) {
    XmlNode lines(String("lines"));
    for (int i = 0; i < count; ++i) {
        XmlNode* line = lines.AddElement("line");
        (void)line->AddText("left", std::string(width, 'a' + i % 26).c_str());
        (void)line->AddText("right", "1.00");
    }
    // The layout is the kind byte, the hold byte, then the BML document up to the end of the
    // message, with no length field.
    std::vector<uint8_t> message = {customer_screen::kLinesMessage, hold};
    const String bml = lines.ToString(XmlForm::Bml);
    message.insert(message.end(), bml.View().begin(), bml.View().end());
    return message;
}

class GraphicalDisplayTest : public ::testing::Test {
  protected:
    // Control takes nothing while CompositorRunning is false, so it has to be true before a test
    // sends its first message.
    void SetUp() override {
        saved_running_ = CompositorRunning;
        CompositorRunning = true;
        CustomerScreen() = CustomerScreenState{};
    }
    void TearDown() override {
        CompositorRunning = saved_running_;
        CustomerScreen() = CustomerScreenState{};
    }
    // Creates the device through its type record. SetInfo comes before Init so that the settings
    // are in place when the display opens. The caller owns the device, and as a local of the test
    // body it is destroyed before TearDown replaces the state.
    std::unique_ptr<Device> Display(std::initializer_list<std::pair<const char*, int>> settings = {}) {
        DeviceConfig config("01020006");
        for (const auto& [key, value] : settings) config.SetInt(key, value);
        std::unique_ptr<Device> device = kGraphicalDisplayType.create(GraphicalDisplay::kTypeId);
        device->SetInfo(config);
        device->Init();
        return device;
    }
    bool saved_running_ = false;
};

TEST_F(GraphicalDisplayTest, ALongSaleIsShownAndOnlyAnOversizedDocumentIsRefused) {
    auto display = Display();
    // Far beyond 8192 bytes: the whole sale arrives.
    const std::vector<uint8_t> long_sale = LinesMessage(400, 60);
    // 400 lines of 60 characters make 24,000 characters of text, well over the 16,384 bytes
    // required here.
    ASSERT_GT(long_sale.size(), 8192u * 2);
    (void)display->Control(long_sale);
    EXPECT_EQ(CustomerScreen().lines.ChildCount(), 400);
    EXPECT_FALSE(CustomerScreen().hold);

    // A document above the bound, or one that does not parse, leaves what is shown.
    const std::vector<uint8_t> huge = LinesMessage(9000, 120);
    // 9000 lines of 120 characters are over a million bytes. If the bound were raised beyond that,
    // the message would no longer test the refusal, so the test stops here.
    ASSERT_GT(huge.size(), customer_screen::kMaxDocumentBytes);
    (void)display->Control(huge);
    (void)display->Control(Bytes(std::string("\x02\x01garbage", 9)));
    // The second message has a valid kind and hold byte followed by seven letters that are no
    // document, hence the length of 9.
    EXPECT_EQ(CustomerScreen().lines.ChildCount(), 400);

    // A message without a document clears the pane.
    (void)display->Control(Bytes("\x02"));
    // One byte is a complete message: the hold byte may be left out as well as the document.
    EXPECT_EQ(CustomerScreen().lines.ChildCount(), 0);

    // Content: a picture document, then none.
    XmlNode picture(String("extra_image"));
    (void)picture.AddText("header", "Welcome");
    // Content messages carry no hold byte, so the document follows the kind byte directly, unlike
    // in LinesMessage.
    std::vector<uint8_t> content = {customer_screen::kContentMessage};
    const String bml = picture.ToString(XmlForm::Bml);
    content.insert(content.end(), bml.View().begin(), bml.View().end());
    (void)display->Control(content);
    EXPECT_EQ(CustomerScreen().content.Name(), String("extra_image"));
    (void)display->Control(Bytes("\x03"));
    EXPECT_EQ(CustomerScreen().content.ChildCount(), 0);
}

TEST_F(GraphicalDisplayTest, NothingIsTakenWhileTheGraphicsAreDown) {
    auto display = Display();
    // Cleared only after Display has opened the device, so it is Control that drops the message
    // and not a failed start.
    CompositorRunning = false;
    (void)display->Control(LinesMessage(3, 5));
    EXPECT_EQ(CustomerScreen().lines.ChildCount(), 0);
    EXPECT_FALSE(CustomerScreen().received);
}

TEST_F(GraphicalDisplayTest, TheLinesPaneShowsAfterTheFirstMessageAndHidesWhenIdle) {
    auto display = Display();
    // LinesPaneHidden takes the current tick and the tick of the last message as arguments, so the
    // test chooses both and never has to wait.
    CustomerScreenState& state = CustomerScreen();
    EXPECT_TRUE(LinesPaneHidden(state, 0, 0));  // nothing received since start

    (void)display->Control(LinesMessage(2, 5));
    // Copied right after the first message, as the fixed base for the ticks below.
    const int64_t sent = LastCustomerDisplayTick;
    EXPECT_TRUE(state.received);
    EXPECT_FALSE(LinesPaneHidden(state, sent + 5000, sent));  // no auto-hide: stays

    // Auto-hide on: the pane goes 30 seconds after the last message, unless held.
    (void)display->Control(Bytes("\x02\xff\x01"));
    // 0xff in the place of the hold byte marks a setting, and the byte after it switches auto-hide
    // on or off. The two lines sent before must survive this message, since a pane without lines
    // would be hidden at once.
    EXPECT_TRUE(state.auto_hide);
    // The limit itself still counts as shown; the pane hides one tick later.
    EXPECT_FALSE(LinesPaneHidden(state, sent + customer_screen::kAutoHideTicks, sent));
    EXPECT_TRUE(LinesPaneHidden(state, sent + customer_screen::kAutoHideTicks + 1, sent));
    state.hold = true;
    EXPECT_FALSE(LinesPaneHidden(state, sent + 99999, sent));
    state.hold = false;
    (void)display->Control(Bytes(std::string_view("\x02\xff\x00", 3)));
    // The explicit length of 3 keeps the final zero byte, which is the "off" value.
    EXPECT_FALSE(state.auto_hide);

    // An empty sale hides the pane.
    (void)display->Control(Bytes(std::string_view("\x02\x00", 2)));
    // Both ticks are equal, so the pane is hidden because it has no lines and not because time has
    // passed.
    EXPECT_TRUE(LinesPaneHidden(state, sent, sent));
    EXPECT_TRUE(ContentPaneHidden(state));

    // Sliding: out by two steps, in by one, within bounds.
    EXPECT_EQ(SlideOffset(0, true, 100, 16, 8), 16);
    // From 95 a step of 16 would reach 111 and is cut to 100. Coming in from 5, a step of 8 would
    // reach -3 and is cut to 0.
    EXPECT_EQ(SlideOffset(95, true, 100, 16, 8), 100);
    EXPECT_EQ(SlideOffset(100, false, 100, 16, 8), 92);
    EXPECT_EQ(SlideOffset(5, false, 100, 16, 8), 0);
}

TEST_F(GraphicalDisplayTest, OpenCountFollowsInitAndCloseAndAutomaticOpensTheScreen) {
    {
        auto first = Display();
        auto second = Display({{"AUTOMATIC", 1}});
        EXPECT_EQ(CustomerScreen().open_displays, 2);
        // No message has been sent yet, so it is the AUTOMATIC setting that marks the screen as
        // having received something.
        EXPECT_TRUE(CustomerScreen().received);
        EXPECT_TRUE(first->Close(false));
        // Closing a closed display succeeds but must not count twice: the total goes from 2 to 1,
        // not to 0.
        EXPECT_TRUE(first->Close(false));
        EXPECT_EQ(CustomerScreen().open_displays, 1);
        EXPECT_TRUE(second->Close(true));
    }
    // Both devices have been destroyed by now, and destroying a closed display must not lower the
    // count below zero.
    EXPECT_EQ(CustomerScreen().open_displays, 0);
    EXPECT_EQ(kGraphicalDisplayType.inputs, 0);
    EXPECT_EQ(kGraphicalDisplayType.ports, 0);
}

TEST(CustomerScreenRules, ColoursInvertWithinThePeriodAlsoAcrossMidnight) {
    struct Case {
        bool enabled;
        int start, end, now;
        bool inverted;
    };
    constexpr int h = 3600;
    // Times are seconds since midnight, and both ends belong to the period: 08:00:00 is still
    // inverted, 08:00:01 is not. A start later than the end wraps past midnight, so 22:00 to 08:00
    // includes 03:00. Equal start and end make an empty period, even at that very second.
    const Case cases[] = {
        {true, 22 * h, 8 * h, 23 * h, true},     {true, 22 * h, 8 * h, 22 * h, true},
        {true, 22 * h, 8 * h, 3 * h, true},      {true, 22 * h, 8 * h, 8 * h, true},
        {true, 22 * h, 8 * h, 8 * h + 1, false}, {true, 22 * h, 8 * h, 12 * h, false},
        {true, 8 * h, 18 * h, 12 * h, true},     {true, 8 * h, 18 * h, 19 * h, false},
        {true, 8 * h, 8 * h, 8 * h, false},      {false, 0, 86400, 12 * h, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColoursInverted(c.enabled, c.start, c.end, c.now), c.inverted)
            << c.start << ".." << c.end << " at " << c.now;

    SetInvertColours(true, 22 * h, 8 * h);
    UpdateScreenColours(23 * h);
    EXPECT_EQ(CustomerScreen().background, 255);
    EXPECT_EQ(CustomerScreen().text, 0);
    UpdateScreenColours(12 * h);
    EXPECT_EQ(CustomerScreen().background, 0);
    EXPECT_EQ(CustomerScreen().text, 255);
    // This suite has no fixture to restore the shared state, so the test does it.
    CustomerScreen() = CustomerScreenState{};
}

TEST(CustomerScreenRules, PlaylistEntriesNeedAPathAndADurationOrRepeat) {
    std::optional<XmlNode> document = XmlNode::Parse(
        "<playlist>"
        "<video><pathname>none.ovd</pathname><duration>0</duration><repeat>0</repeat></video>"
        "<video><pathname>twice.ovd</pathname><duration>0</duration><repeat>2</repeat></video>"
        "<video><pathname>/abs/ten.ovd</pathname><duration>10</duration><repeat>3</repeat></video>"
        "<video><duration>5</duration></video>"
        "</playlist>",
        {.force_xml = true});
    ASSERT_TRUE(document);
    // The number is the duration in its positive form or the repeat count negated, so repeat 2
    // becomes -2. With duration 10 and repeat 3 the duration wins. The first entry is dropped
    // because both are zero, the last because it has no path.
    const std::vector<PlaylistEntry> expected = {{-2, "twice.ovd"}, {10, "/abs/ten.ovd"}};
    EXPECT_EQ(ReadPlaylist(*document), expected);
    EXPECT_EQ(VideoFilePath("/abs/ten.ovd"), String("/abs/ten.ovd"));
    EXPECT_EQ(VideoFilePath("twice.ovd"), String("files/video/twice.ovd"));

    // The same file read again changes nothing, so the video plays on; a missing one empties it.
    CustomerScreen() = CustomerScreenState{};
    EXPECT_TRUE(TakePlaylist(&*document));
    // Moved off the start so that a needless restart of the playlist would show up as a position
    // of 0.
    CustomerScreen().playlist_position = 1;
    EXPECT_FALSE(TakePlaylist(&*document));
    EXPECT_EQ(CustomerScreen().playlist_position, 1);
    // Null stands for a missing playlist. The return value tells whether anything changed, so a
    // second null returns false.
    EXPECT_TRUE(TakePlaylist(nullptr));
    EXPECT_TRUE(CustomerScreen().playlist.empty());
    EXPECT_FALSE(TakePlaylist(nullptr));
    CustomerScreen() = CustomerScreenState{};
}

TEST(CustomerScreenRules, LayoutAndWrapping) {
    // The first and third values add up to the full width in cells, 36 + 44 = 80, and the second
    // counts above and below: 6 + 48 + 6 = 60.
    EXPECT_EQ(LayoutCustomerScreen(80, 60, 800, 600), (PaneCells{36, 6, 44, 48}));
    EXPECT_EQ(LayoutCustomerScreen(100, 50, 1024, 768), (PaneCells{44, 4, 56, 42}));

    // Ten pixels a character.
    auto measure = [](std::string_view text) { return static_cast<int>(text.size()) * 10; };
    struct Case {
        const char* text;
        std::vector<String> lines;
    };
    // At width 70 a line holds seven characters, so "one two" just fits. A longer word is not
    // split but gets its own line, "\r\n" counts as one break, and empty text still yields one
    // empty line.
    const Case cases[] = {
        {"one two three", {"one two", "three"}},
        {"a\r\n\nb", {"a", "", "b"}},
        {"enormousword ok", {"enormousword", "ok"}},
        {"", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapText(70, c.text, measure), c.lines) << c.text;
}

TEST(CustomerScreenRules, TimesOfDayReadAndWrite) {
    EXPECT_EQ(FormatTimeOfDay(22 * 3600 + 5), String("22:00:05"));
    // A full day is written as 24:00:00 and does not wrap to zero, so it can serve as the end of a
    // period.
    EXPECT_EQ(FormatTimeOfDay(86400), String("24:00:00"));
    struct Case {
        const char* text;
        std::optional<int> seconds;
    };
    // Seconds may be left out: "8:30" is 8 * 3600 + 30 * 60 = 30600. Spaces around the text are
    // ignored. 24:00:00 is the highest value accepted, and one field, four fields or 60 minutes
    // give no value.
    const Case cases[] = {
        {"22:00:00", 79200}, {"8:30", 30600}, {" 07:05:09 ", 25509}, {"24:00:00", 86400}, {"24:00:01", {}},
        {"12:60:00", {}},    {"12", {}},      {"1:2:3:4", {}},       {"ab:cd", {}},       {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseTimeOfDay(c.text), c.seconds) << c.text;
}

}  // namespace

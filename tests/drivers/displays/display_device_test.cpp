/*
 * Follows a display record from its byte layout through line formatting to a display that only
 * notes what it is asked to show, and then covers idle content, the animation and the sending of
 * records to another terminal. Tests pass encoded records or one-byte codes to Control and call
 * Idle for the content shown between sales. Idle depends on two times that tests move separately:
 * the global CurrentTicks and the rig's clock. The animation, the cashier's day source, the device
 * configurations and the message router are global too, so tests that set them also reset them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/displays/customer_display.h"
#include "devices/displays/display_animation.h"
#include "devices/displays/display_device.h"
#include "devices/network/device_messages.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/format/money.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "foundation/trees/xml_node.h"
#include "net/messages/net_message.h"
#include "support/device_rig.h"
#include "support/temp_folder.h"

namespace {

// A display that records what it was asked to show.
class RecordingDisplay : public DisplayDevice {
  public:
    struct Shown {
        int kind;
        std::string line1;
        std::string line2;
    };
    std::vector<Shown> shown;

  protected:
    // The lines arrive as views, so they are copied to outlast the call.
    void ShowLines(const DisplayRecord& record, std::string_view line1, std::string_view line2) override {
        shown.push_back({record.kind, std::string(line1), std::string(line2)});
    }
};

// Leaves both numeric amounts at their defaults; tests that need them set them afterwards.
DisplayRecord Record(std::string_view text1, std::string_view amount1, std::string_view text2 = "",
                     std::string_view amount2 = "", uint8_t kind = 0) {
    DisplayRecord record;
    record.kind = kind;
    DisplayRecord::SetField(record.text1, text1);
    DisplayRecord::SetField(record.amount_text1, amount1);
    DisplayRecord::SetField(record.text2, text2);
    DisplayRecord::SetField(record.amount_text2, amount2);
    return record;
}

class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A loaded animation is global and replaces the clock as idle content, so one left by an
        // earlier test would change what Idle shows here.
        ResetDisplayAnimation();
        rig.clock.realtime_ns = int64_t{1772719629} * 1000000000;  // Thursday 05/03/2026 14:07:09
    }
    void TearDown() override {
        ResetDisplayAnimation();
        SetCashierDaySource(nullptr);
    }
    // The size is set after mounting, so widths and line counts beyond the limits go through
    // SetSize, where they are brought into range.
    RecordingDisplay& Mount(int columns = 20, int lines = 2, const char* title = "ORVANTO") {
        DeviceConfig config("01020001");
        config.SetString("DEV_ID", "0x01020001");
        config.SetString("TITLE", title);
        auto& display = rig.MountChild(std::make_unique<RecordingDisplay>(), config);
        display.SetSize(columns, lines);
        return display;
    }
    int Send(const DisplayRecord& record) {
        auto bytes = record.Encode();
        return rig.Driver().Control(bytes);
    }
    // Sends a message of a single byte, the form used for screen states rather than records.
    int SendCode(uint8_t code) { return rig.Driver().Control(std::span<const uint8_t>(&code, 1)); }

    DeviceRig rig;
};

TEST(DisplayRecordTest, EncodesTheLayoutAndDropsShortOrForeignMessages) {
    DisplayRecord record = Record("ONE", "1.50", "TWO", "", 1);
    record.amount1 = 1.5;
    record.amount2 = -2;
    auto bytes = record.Encode();
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 1);
    // The text fields are 32 bytes each and start at offset 2, so the first amount text is at 2 +
    // 32 = 34 and the second text at 66. The two doubles follow at 130 and 138, which makes 146
    // bytes in all.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[34]), 4), std::string("1.50"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[66]), 3), std::string("TWO"));
    // 1.5 is 0x3FF8000000000000 as a double, stored with its lowest byte first.
    EXPECT_EQ(RigHex(std::string(reinterpret_cast<const char*>(&bytes[130]), 8)), "000000000000f83f");
    EXPECT_EQ(DisplayRecord::Decode(bytes), record);
    // One byte short of the full length is already refused, and so is a first byte other than 1.
    EXPECT_FALSE(DisplayRecord::Decode(std::span<const uint8_t>(bytes).first(145)));
    bytes[0] = 2;
    EXPECT_FALSE(DisplayRecord::Decode(bytes));

    // A text field without a terminator reads as 31 bytes.
    DisplayRecord full;
    full.text1.fill('x');
    EXPECT_EQ(DisplayRecord::FieldText(full.text1).size(), 31u);
}

TEST(FormatDisplayLinesTest, PutsTheTextLeftAndTheAmountRightOfOneSpace) {
    struct Case {
        const char* text;
        const char* amount;
        int columns;
        const char* line;
    } cases[] = {
        {"COCA COLA", "", 12, "COCA COLA   "},
        {"COCA", "1.50", 12, "COCA    1.50"},
        {"ABCDEFGHIJKLMNOP", "12345", 10, "ABCD 12345"},  // the amount overwrites the text's end
        {"TOTAL", "1234567890", 10, " 123456789"},        // as wide as the display
        {"A", "9", 1, "A"},                               // one column leaves no room for an amount
        {"", "", 3, "   "},
    };
    // The amount takes the right end, with one space before it, and the text gets what is left. In
    // 10 columns "12345" takes five and the space one, so four letters remain: "ABCD 12345". An
    // amount of ten digits is cut to nine to keep that space.
    for (const Case& c : cases) {
        DisplayLines lines =
            FormatDisplayLines(Record(c.text, c.amount, c.text, c.amount), c.columns, "ascii");
        EXPECT_EQ(lines.line1, c.line) << c.text << " / " << c.amount << " at " << c.columns;
        EXPECT_EQ(lines.line2, c.line);
    }
    // 99 columns are limited to 31, the longest text a field holds: 4 letters and 27 spaces.
    EXPECT_EQ(FormatDisplayLines(Record("WIDE", ""), 99, "ascii").line1, "WIDE" + std::string(27, ' '));
}

TEST(FormatDisplayLinesTest, EachDisplayConvertsToItsOwnPageAndWidth) {
    std::string text = "CAF";
    text.push_back(static_cast<char>(UnicodeToProgram(0xC9)));  // É
    DisplayRecord record = Record(text, "");
    // The accented letter takes two bytes in UTF-8 and the line is filled to six bytes, not six
    // characters: three letters, the two bytes and one space. In the program's own page it is one
    // byte, so four columns hold the whole text.
    EXPECT_EQ(FormatDisplayLines(record, 6, "utf8").line1, "CAF\xC3\x89 ");
    EXPECT_EQ(FormatDisplayLines(record, 4, kProgramCodePage).line1, text);
}

TEST_F(DisplayTest, ShowsARecordOnceAndSkipsRecordsThatChangeNothing) {
    RecordingDisplay& display = Mount(12);
    DisplayRecord first = Record("COCA", "1.50", "TOTAL", "3.00");
    EXPECT_EQ(Send(first), kDisplayHandled);
    ASSERT_EQ(display.shown.size(), 1u);
    EXPECT_EQ(display.shown[0].line1, "COCA    1.50");
    EXPECT_EQ(display.shown[0].line2, "TOTAL   3.00");

    EXPECT_EQ(Send(first), kDisplayUnchanged);
    DisplayRecord same_lines = first;
    // Only a numeric amount changes, so the formatted lines stay the same and nothing is drawn.
    // LastRecord() is still expected to return this newer record.
    same_lines.amount1 = 99;  // the doubles are not shown
    EXPECT_EQ(Send(same_lines), kDisplayUnchanged);
    auto bytes = Record("OTHER", "").Encode();
    // A record cut to 100 bytes counts as handled, not unchanged, but is neither shown nor kept as
    // the last record.
    EXPECT_EQ(rig.Driver().Control(std::span<const uint8_t>(bytes).first(100)), kDisplayHandled);
    EXPECT_EQ(display.shown.size(), 1u);
    EXPECT_EQ(display.LastRecord(), same_lines);

    EXPECT_EQ(Send(Record("FANTA", "")), kDisplayHandled);
    EXPECT_EQ(display.shown.size(), 2u);
    // A code the display does not know is also handled without drawing.
    EXPECT_EQ(SendCode(77), kDisplayHandled);
    EXPECT_EQ(display.shown.size(), 2u);
}

TEST_F(DisplayTest, InTheBackgroundOnlyTheLastLinesAreShownWhenTheScreenReturns) {
    RecordingDisplay& display = Mount(8);
    // 0xC8 puts the display in the background and 0xC9 brings it back. Records that arrive in
    // between are taken but not drawn, and the return draws the latest one once: "ONE" is never
    // shown.
    EXPECT_EQ(SendCode(0xC8), kDisplayHandled);
    ASSERT_EQ(rig.PeerControls().size(), 1u);
    EXPECT_EQ(rig.PeerControls()[0], std::vector<uint8_t>{101});  // the port drops what it holds
    EXPECT_FALSE(display.IsActive());
    (void)Send(Record("ONE", ""));
    (void)Send(Record("TWO", "2"));
    EXPECT_TRUE(display.shown.empty());

    EXPECT_EQ(SendCode(0xC9), kDisplayHandled);
    ASSERT_EQ(display.shown.size(), 1u);
    EXPECT_EQ(display.shown[0].line1, "TWO    2");
    EXPECT_EQ(display.shown[0].line2, "        ");
}

TEST_F(DisplayTest, WithoutAPortEveryMessageIsIgnored) {
    RecordingDisplay display;
    DeviceConfig config("01020002");
    // The null argument leaves the display without a port. The inactive code then has no effect
    // either, so it still counts as active, and Idle draws nothing.
    display.Establish(0x01020002, nullptr, 0x01020001, 0, 1);
    display.SetInfo(config);
    display.Init();
    auto bytes = Record("ONE", "").Encode();
    EXPECT_EQ(display.Control(bytes), kDisplayHandled);
    const uint8_t inactive = 0xC8;
    EXPECT_EQ(display.Control(std::span<const uint8_t>(&inactive, 1)), kDisplayHandled);
    EXPECT_TRUE(display.IsActive());
    (void)display.Idle();
    EXPECT_TRUE(display.shown.empty());
}

TEST_F(DisplayTest, TheWidthStaysWithinTheLinesOfARecord) {
    RecordingDisplay& display = Mount(40, 3);
    // 31 is the number of text bytes in a 32-byte field, and a record has two lines. Zero and
    // negative widths become one column.
    EXPECT_EQ(display.Columns(), 31);
    EXPECT_EQ(display.Lines(), 2);
    display.SetSize(0, 1);
    EXPECT_EQ(display.Columns(), 1);
    EXPECT_EQ(display.Lines(), 1);
    display.SetSize(-5, 0);
    EXPECT_EQ(display.Columns(), 1);
}

TEST_F(DisplayTest, TheIdleClockFitsTheWidth) {
    struct Case {
        int columns;
        int64_t seconds_later;
        const char* title;
        const char* clock;
    } cases[] = {
        {20, 0, "      ORVANTO       ", "05/03/2026  14:07:09"},
        {16, 0, "    ORVANTO     ", "05/03/2026 14:07"},  // odd second: the colon shows
        {16, 1, "    ORVANTO     ", "05/03/2026 14 07"},
        {15, 0, "    ORVANTO    ", "05/03/2026     "},
        {5, 0, "ORVAN", "05/03"},
    };
    // At 20 columns the date, two spaces and the time with seconds fit exactly (10 + 2 + 8); at 16
    // the seconds go and one space stays (10 + 1 + 5); at 15 only the date is left, and at 5 only
    // day and month. The title is centred with an odd spare column on the right: 13 spare columns
    // become 6 and 7. A new rig for each case makes its Idle the first one, which draws at once.
    for (const Case& c : cases) {
        DeviceRig fresh;
        fresh.clock.realtime_ns = (int64_t{1772719629} + c.seconds_later) * 1000000000;
        DeviceConfig config("01020001");
        config.SetString("TITLE", "ORVANTO");
        // The date expected here is the clock's. The next test leaves this setting out and expects
        // the cashier's day.
        config.SetInt("SHOW_SYS_DATE", 1);
        auto& display = fresh.MountChild(std::make_unique<RecordingDisplay>(), config, 0x01020001);
        display.SetSize(c.columns, 2);
        CurrentTicks = 1000;
        ASSERT_TRUE(display.Idle());
        ASSERT_EQ(display.shown.size(), 1u);
        EXPECT_EQ(display.shown[0].kind, 2);
        EXPECT_EQ(display.shown[0].line1, c.title) << c.columns;
        EXPECT_EQ(display.shown[0].line2, c.clock) << c.columns;
    }
}

TEST_F(DisplayTest, IdleStartsThirtySecondsAfterTheLastSaleRecordAndOncePerSecond) {
    RecordingDisplay& display = Mount(20);
    // One day behind the rig's clock, so the expected line shows that the date comes from here and
    // the time from the clock.
    SetCashierDaySource([] { return DateToDay(PackedDate::Of(2026, 3, 4)); });
    CurrentTicks = 1000;
    ASSERT_TRUE(display.Idle());                                    // at once after start
    EXPECT_EQ(display.shown.back().line2, "04/03/2026  14:07:09");  // the cashier's day
    EXPECT_FALSE(display.Idle());                                   // same tick
    // Only the ticks move. The rig's clock is still in the same second, and the clock line is
    // drawn at most once a second.
    CurrentTicks += 5;
    EXPECT_FALSE(display.Idle());  // same second

    (void)Send(Record("COCA", ""));
    size_t shown = display.shown.size();
    int64_t record_tick = CurrentTicks;
    // Takes the clock to another second, so that only the wait after the sale record can hold Idle
    // back.
    rig.clock.AdvanceMs(29000);
    // At exactly kIdleAfterTicks after the record Idle still refuses; five ticks later it draws.
    CurrentTicks = record_tick + DisplayDevice::kIdleAfterTicks;
    EXPECT_FALSE(display.Idle());
    CurrentTicks += 5;
    EXPECT_TRUE(display.Idle());
    EXPECT_EQ(display.shown.size(), shown + 1);

    // Idle records do not count as activity.
    rig.clock.AdvanceMs(1000);
    CurrentTicks += 91;
    EXPECT_TRUE(display.Idle());
}

TEST_F(DisplayTest, AOneLineDisplayAlternatesTitleAndClockEveryFiveSeconds) {
    RecordingDisplay& display = Mount(20, 1);
    CurrentTicks = 1000;
    ASSERT_TRUE(display.Idle());  // 1772719629 / 5 is odd: the title
    EXPECT_EQ(display.shown.back().line1, "      ORVANTO       ");
    EXPECT_EQ(display.shown.back().line2, std::string(20, ' '));
    rig.clock.AdvanceMs(5000);
    CurrentTicks += 5 * kTicksPerSecond;
    ASSERT_TRUE(display.Idle());
    EXPECT_EQ(display.shown.back().line1, std::string(20, ' '));
    // The date is left out of the comparison, as this test sets neither a day source nor
    // SHOW_SYS_DATE.
    EXPECT_EQ(display.shown.back().line2.substr(10), "  14:07:14");
}

const char* kAnimation =
    "<?xml version=\"1.0\"?>"
    "<animation>"
    "<sequence><size>30</size><frames><one>0</one><two>25</two></frames></sequence>"
    "<one><line1>AAAAAAAAAAAAAAAAAAAA</line1><line2>aaaaaaaaaaaaaaaaaaaa</line2></one>"
    "<two><line1>BBBBBBBBBBBBBBBBBBBB</line1><line2>bbbbbbbbbbbbbbbbbbbb</line2>"
    "<blink1>01F</blink1></two>"
    "</animation>";

TEST(DisplayAnimationTest, ScreensSlideInAndBlinkByPhase) {
    std::optional<XmlNode> tree = XmlNode::Parse(kAnimation);
    ASSERT_TRUE(tree);
    struct Case {
        int step;
        int next;
        const char* text1;
        const char* text2;
    } cases[] = {
        {0, 1, " BBBBBBBBBBBBBBBBBBB", "bbbbbbbbbbbbbbbbbbbb"},  // from the last screen, blinking
        {5, 6, "BBBBBBBBBBBBBBBAAAAA", "aaaaabbbbbbbbbbbbbbb"},
        {20, 21, "AAAAAAAAAAAAAAAAAAAA", "aaaaaaaaaaaaaaaaaaaa"},
        {25, 26, "AAAAAAAAAAAAAAAAAAAA", "aaaaaaaaaaaaaaaaaaaa"},
        {29, 0, "AAAAAAAAAAAAAAAA  BB", "bbbbaaaaaaaaaaaaaaaa"},
    };
    for (const Case& c : cases) {
        DisplayRecord record;
        std::optional<int> next = NextAnimationFrame(*tree, c.step, record);
        ASSERT_TRUE(next) << c.step;
        EXPECT_EQ(*next, c.next);
        EXPECT_EQ(DisplayRecord::FieldText(record.text1), c.text1) << c.step;
        EXPECT_EQ(DisplayRecord::FieldText(record.text2), c.text2) << c.step;
    }
}

TEST(DisplayAnimationTest, ScreensBlinkInFourPhasesOfTwoSteps) {
    std::optional<XmlNode> tree = XmlNode::Parse(kAnimation);
    ASSERT_TRUE(tree);
    const XmlNode* two = tree->Find("two");
    ASSERT_TRUE(two);
    const char* lines[] = {" BB", "  B", "  B", "  B"};  // digits 0, 1, F: bit n is phase n
    // A phase lasts two offsets, so offsets 0 to 7 make one round. Digit 0 has no bit set and is
    // always dark, F is always lit, and 1 has only bit 0 set and is lit in phase 0 alone.
    for (int phase = 0; phase < 4; ++phase)
        for (int offset : {phase * 2, phase * 2 + 1})
            EXPECT_EQ(RenderAnimationScreen(*two, offset).line1.View().substr(0, 3), lines[phase]) << offset;
}

TEST(DisplayAnimationTest, AFirstFrameAfterTheStepStillShowsAndBrokenTreesShowNothing) {
    std::optional<XmlNode> late = XmlNode::Parse(
        "<?xml version=\"1.0\"?><a><sequence><size>9</size><frames><one>3</one><two>6</two></frames>"
        "</sequence><one><line1>ONE</line1></one><two><line1>TWO</line1></two></a>");
    ASSERT_TRUE(late);
    DisplayRecord record;
    // Step 0 lies before the first frame, which starts at 3. The last screen of the loop is still
    // up at that point, so "TWO" is shown and the step counts on to 1.
    EXPECT_EQ(NextAnimationFrame(*late, 0, record), 1);
    EXPECT_EQ(DisplayRecord::FieldText(record.text1), "TWO                 ");

    // The three trees lack the sequence, lack its size, or name a screen that does not exist. Each
    // one parses, so the refusal comes from NextAnimationFrame, which must also leave the record
    // as it was.
    for (const char* broken : {
             "<?xml version=\"1.0\"?><a><one><line1>ONE</line1></one></a>",
             "<?xml version=\"1.0\"?><a><sequence><frames><one>0</one></frames></sequence></a>",
             "<?xml "
             "version=\"1.0\"?><a><sequence><size>3</size><frames><gone>0</gone></frames></sequence></a>",
         }) {
        std::optional<XmlNode> tree = XmlNode::Parse(broken);
        ASSERT_TRUE(tree) << broken;
        DisplayRecord untouched;
        EXPECT_FALSE(NextAnimationFrame(*tree, 0, untouched)) << broken;
        EXPECT_EQ(untouched, DisplayRecord{});
    }
}

TEST_F(DisplayTest, TheFirstDisplayReadsTheAnimationOnceAndIdlesWithIt) {
    TempFolder folder;
    std::string file = folder / "odisplay.000";
    TempFolder::Write(file, kAnimation);
    // Loaded before the display is mounted, so the text checked below can only come from this
    // file.
    ASSERT_TRUE(LoadDisplayAnimation(file.c_str()));
    RecordingDisplay& display = Mount(20);  // loaded already: not read again
    EXPECT_EQ(DisplayAnimationState(), AnimationState::Loaded);
    CurrentTicks = 1000;
    ASSERT_TRUE(display.Idle());
    EXPECT_EQ(display.shown.back().kind, 2);
    EXPECT_EQ(display.shown.back().line1, " BBBBBBBBBBBBBBBBBBB");
    // The rig's clock stands still here, which would hold back the clock line but not the
    // animation. At step 1 the first column of the next screen has come in at the right.
    CurrentTicks += 5;  // a new tick is a new step, whatever the second
    ASSERT_TRUE(display.Idle());
    EXPECT_EQ(display.shown.back().line1, "BBBBBBBBBBBBBBBBBBBA");

    ResetDisplayAnimation();
    EXPECT_FALSE(LoadDisplayAnimation((folder / "missing").c_str()));
    EXPECT_EQ(DisplayAnimationState(), AnimationState::Failed);
}

TEST(CustomerDisplayTest, TheRecordCarriesAmountTextsOnlyWhenAsked) {
    // The first line is passed with false and the second with true. Both numeric amounts are
    // filled in either way; only the printed form of the first is left out.
    DisplayRecord record =
        BuildDisplayRecord(DisplayKind::SecondLineMain, {"A TEXT LONGER THAN THIRTY-ONE BYTES", 1.5, false},
                           {"TOTAL", 12.25, true});
    EXPECT_EQ(record.kind, 1);
    // Cut to the 31 bytes that leave room for the terminator in a 32-byte field.
    EXPECT_EQ(DisplayRecord::FieldText(record.text1), "A TEXT LONGER THAN THIRTY-ONE B");
    EXPECT_EQ(DisplayRecord::FieldText(record.amount_text1), "");
    EXPECT_EQ(record.amount1, 1.5);
    // The expected text is formatted with the current currency instead of being written out, so
    // the check holds under other money settings.
    EXPECT_EQ(DisplayRecord::FieldText(record.amount_text2),
              FormatMoneyIn(CurrentMoneySettings().current_currency, 12.25).View());
    EXPECT_EQ(record.amount2, 12.25);

    int64_t before = LastCustomerDisplayTick;
    int64_t tick = ShowOnCustomerDisplay(DisplayKind::FirstLineMain, {"X"}, {"Y"}, 0);
    EXPECT_EQ(tick, CurrentTicks);
    EXPECT_EQ(LastCustomerDisplayTick, tick);
    EXPECT_GE(tick, before);
}

TEST(CustomerDisplayTest, ARecordGoesToTheTerminalThatOwnsTheDisplay) {
    std::vector<NetMessagePtr> sent;
    SetNetMessageRouter([&](const NetMessagePtr& message) { sent.push_back(message); });
    int saved_terminal = ThisTerminal.number;
    // The configured display belongs to terminal 2 and this is terminal 1, so the record has to
    // leave as a network message.
    ThisTerminal.number = 1;
    auto config = std::make_unique<DeviceConfig>("01020003");
    config->SetInt("POSTO", 2);
    DeviceConfigs().push_back(std::move(config));
    CustomerDisplayLine coca{"COCA", 1.5, true}, total{"TOTAL", 3, true};
    (void)ShowOnCustomerDisplay(DisplayKind::FirstLineMain, coca, total, 3);
    // The globals are put back before the first ASSERT, because a failed one leaves the test at
    // once. The router refers to the local list of messages and must not remain installed after
    // the test returns.
    FreeDeviceConfigs();
    SetNetMessageRouter(nullptr);
    ThisTerminal.number = saved_terminal;

    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->destination, 2);
    const std::vector<uint8_t>& payload = sent[0]->payload;
    ASSERT_EQ(payload.size(), 5 + DisplayRecord::kSize);
    // The last four of the five header bytes are the display's type, 0x01020003, with its lowest
    // byte first. The encoded record follows from byte 5.
    EXPECT_EQ(RigHex(std::string(payload.begin(), payload.begin() + 5)), "2e03000201");
    EXPECT_EQ(DisplayRecord::Decode(std::span<const uint8_t>(payload).subspan(5)),
              BuildDisplayRecord(DisplayKind::FirstLineMain, coca, total));
}

}  // namespace

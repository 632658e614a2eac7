/*
 * Mounts five character display drivers on a device rig, hands them encoded display records
 * through Control and compares the exact bytes that leave for the device. A poll or a clock
 * advance lets waiting output go, so it stands between Control and the check. The last driver
 * talks to its LCD through control messages instead, and a small model of that LCD keeps the
 * instructions, their times and the characters. A driver skips a record that repeats the last one,
 * so cases either use a new rig or change the text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/displays/display_record.h"
#include "drivers/displays/character_displays.h"
#include "foundation/time/clock_source.h"
#include "foundation/time/clocks.h"
#include "support/device_rig.h"

namespace {

// The total goes into the numeric amount2, apart from its printed form in amount2's text field, so
// a test can make the two disagree and see which one a driver uses.
DisplayRecord Sale(std::string_view text1, std::string_view amount1, std::string_view text2,
                   std::string_view amount2, double total = 0, uint8_t kind = 0) {
    DisplayRecord record;
    record.kind = kind;
    DisplayRecord::SetField(record.text1, text1);
    DisplayRecord::SetField(record.amount_text1, amount1);
    DisplayRecord::SetField(record.text2, text2);
    DisplayRecord::SetField(record.amount_text2, amount2);
    record.amount2 = total;
    return record;
}

std::string Hex(std::string_view text) { return RigHex(text); }

class CharacterDisplayTest : public ::testing::Test {
  protected:
    DeviceConfig Config(const char* type,
                        std::initializer_list<std::pair<const char*, const char*>> settings = {}) {
        DeviceConfig config(type);
        config.SetString("DEV_ID", std::string("0x") + type);
        // Defaults go in before the settings, which then override them; after them they would undo
        // the case's values.
        if (std::string_view(type) == "01020001") kGenericDisplayType.WriteDefaults(config);
        for (const auto& [key, value] : settings) config.SetString(key, value);
        return config;
    }
    // What the display sent for the record.
    std::string Show(const DisplayRecord& record) {
        // Returns what was sent as hex digits, or "" when the driver sent nothing, which is how a
        // skipped record shows.
        const auto bytes = record.Encode();
        (void)rig.Driver().Control(bytes);
        rig.Poll();
        return RigHex(rig.TakeSent());
    }

    DeviceRig rig;
};

TEST_F(CharacterDisplayTest, TheGenericDisplayWritesHomeAndTwoLinesWithTheAmountAtTheRight) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> settings;
        uint8_t kind;
        std::string sent;
    } cases[] = {
        {"defaults", {}, 0, "0b" + Hex("SOUP            2.50") + Hex("TOTAL          12.50")},
        {"a new-line sequence between the lines",
         {{"NEWLINE", "0d0a"}},
         1,
         "0b" + Hex("SOUP            2.50") + "0d0a" + Hex("TOTAL          12.50")},
        {"one line, kind 1: the second line only",
         {{"LINES", "1"}, {"NEWLINE", "0A"}},
         1,
         "0b0a" + Hex("TOTAL          12.50")},
        {"one line, kind 0: the first line only", {{"LINES", "1"}}, 0, "0b" + Hex("SOUP            2.50")},
        {"an invalid home sequence is none",
         {{"HOME", "0G"}},
         0,
         Hex("SOUP            2.50") + Hex("TOTAL          12.50")},
        {"a narrower display",
         {{"COLUMNS", "12"}, {"HOME", "1b5b48"}},
         0,
         "1b5b48" + Hex("SOUP    2.50") + Hex("TOTAL  12.50")},
    };
    // With 20 columns "SOUP" and "2.50" leave twelve spaces between them, with 12 columns four. On
    // a one-line display the kind picks the line, and for kind 1 the new-line sequence is still
    // sent before it. The malformed home "0G" is dropped whole while both lines still go out. Each
    // case has its own rig, so no earlier settings or record can affect it.
    for (const Case& c : cases) {
        DeviceRig one;
        one.MountChild(std::make_unique<GenericDisplay>(), Config("01020001", c.settings));
        const auto bytes = Sale("SOUP", "2.50", "TOTAL", "12.50", 12.5, c.kind).Encode();
        (void)one.Driver().Control(bytes);
        one.Poll();
        EXPECT_EQ(RigHex(one.TakeSent()), c.sent) << c.name;
    }
}

TEST_F(CharacterDisplayTest, TheGenericDisplaySendsItsInitialisationAndNothingForARepeatedRecord) {
    rig.MountChild(std::make_unique<GenericDisplay>(), Config("01020001", {{"INIT", "1B40"}}));
    // Sent at mounting; taking it here keeps it out of the first record's output.
    EXPECT_EQ(RigHex(rig.TakeSent()), "1b40");
    const DisplayRecord record = Sale("SOUP", "2.50", "TOTAL", "2.50", 2.5);
    EXPECT_FALSE(Show(record).empty());
    EXPECT_EQ(Show(record), "");
    EXPECT_FALSE(Show(Sale("BEER", "2.00", "TOTAL", "4.50", 4.5)).empty());
}

TEST_F(CharacterDisplayTest, TheLed8ShowsTheTotalFromTheRecordsAmount) {
    rig.MountChild(std::make_unique<ChipcellDisplay>(), Config("01020008"));
    EXPECT_EQ(RigHex(rig.TakeSent()), "1b400c");
    struct Case {
        const char* amount_text;
        double total;
        const char* shown;
    } cases[] = {
        {"123.45", 123.45, "123.45"},
        {"\x80 12.50", 12.5, "12.50"},   // a currency symbol before the amount
        {"12.50 EUR", 12.5, "12.50"},    // and after it
        {"", 1234567.891, "1234567.8"},  // cut to the nine places
    };
    // The digits come from the number, not the text: the last case has no amount text at all.
    // 1234567.891 is cut to "1234567.8"; rounding to one decimal would end in 9.
    for (const Case& c : cases) {
        // Each record differs from the last in its text, so every one is shown.
        EXPECT_EQ(Show(Sale("TOTAL", "", "TOTAL", c.amount_text, c.total)), "0c1b5141" + Hex(c.shown) + "0d")
            << c.amount_text;
    }
    // Begins like a record but stops far short of its length, so Control returns 0.
    const uint8_t short_record[] = {1, 0, 'X'};
    EXPECT_EQ(rig.Driver().Control(short_record), 0);
    EXPECT_EQ(RigHex(rig.TakeSent()), "");
}

TEST_F(CharacterDisplayTest, TheVellemanBoardSendsFramedMessagesAndTheInternalDisplayTheRecord) {
    std::string text = "<ID00><L1><PA><FA><Ma><WA><FK><AD>" + std::string("SOUP       2.50");
    // 0x0F is the XOR of the six characters of the ID00 tag, brackets included. Starting with it
    // cancels them, so the check covers only the text from the L1 tag on.
    uint8_t check = 0x0F;
    for (char c : text) check ^= static_cast<uint8_t>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "%02X<E>", check);
    {
        DeviceRig board;
        board.MountChild(std::make_unique<VellemanDisplay>(), Config("01020005"));
        const auto bytes = Sale("SOUP", "2.50", "TOTAL", "2.50", 2.5).Encode();
        (void)board.Driver().Control(bytes);
        board.Poll();
        // Only the first line of this kind 0 record is in the message; the total is not sent.
        EXPECT_EQ(board.TakeSent(), text + tail);
        // Idle content is not shown on the board.
        const auto idle = Sale("ORVANTO", "", "12:00", "", 0, 2).Encode();
        (void)board.Driver().Control(idle);
        board.Poll();
        EXPECT_EQ(board.TakeSent(), "");
    }
    {
        DeviceRig controller;
        controller.MountChild(std::make_unique<InternalDisplay>(), Config("01020002"));
        const DisplayRecord record = Sale("SOUP", "2.50", "TOTAL", "2.50", 2.5);
        const auto bytes = record.Encode();
        (void)controller.Driver().Control(bytes);
        controller.Poll();
        // The record goes out as it is but for its first byte, 145 of its 146 bytes. This is the
        // form the controller tests write at their display child.
        EXPECT_EQ(controller.TakeSent(), std::string(reinterpret_cast<const char*>(bytes.data()) + 1, 145));
    }
}

}  // namespace

namespace {

// The LCD behind the NCR 7460's parallel port: it latches the data register when the strobe (bit 0
// of the control register) rises, as an instruction while bit 3 is set, else as a character.
class Lcd {
  public:
    // A message is a register number and a value: 2 sets the data register, 3 the control
    // register. Messages of another length are ignored.
    int Answer(std::span<const uint8_t> message) {
        if (message.size() != 2) return 0;
        if (message[0] == 2) data_ = message[1];
        if (message[0] == 3) {
            // Compares with the previous control value, so it must run before control_ is
            // overwritten. Holding the strobe high latches nothing more.
            const bool rising = !(control_ & 1) && (message[1] & 1);
            control_ = message[1];
            if (rising && (control_ & 8)) {
                instructions.push_back(data_);
                at_ms.push_back(MonotonicMillis());
                // A bar marks each instruction in the text, so one string shows how instructions
                // and characters follow each other.
                text += '|';
            } else if (rising) {
                text += static_cast<char>(data_);
            }
        }
        return 0;
    }
    std::vector<uint8_t> instructions;
    // Holds the time of the instruction at the same index in instructions.
    std::vector<int64_t> at_ms;
    std::string text;

  private:
    // Both start at zero, so the first control write with bit 0 set counts as a rising strobe and
    // latches character 0.
    uint8_t data_ = 0, control_ = 0;
};

// The rig's clock, moving on a microsecond at every reading so that the LCD's short busy waits end.
class SteppingClock : public ClockSource {
  public:
    // Takes over the global clock source and gives it back on destruction. It keeps a reference to
    // the rig's clock, so it must be destroyed before the rig.
    explicit SteppingClock(FakeClock& clock) : clock_(clock) { SetClockSource(this); }
    ~SteppingClock() override { SetClockSource(&clock_); }
    int64_t RealtimeNanos() override { return clock_.RealtimeNanos(); }
    int64_t MonotonicNanos() override {
        // Moves before it reads, so a wait of 50 microseconds ends after about 50 readings. Only
        // monotonic readings push the clock on.
        clock_.AdvanceNs(1000);
        return clock_.MonotonicNanos();
    }
    int64_t BootNanos() override { return clock_.BootNanos(); }
    int UtcOffsetSeconds(int64_t utc_seconds) override { return clock_.UtcOffsetSeconds(utc_seconds); }

  private:
    FakeClock& clock_;
};

TEST(NcrInternalDisplay, SetsTheLcdUpWithItsPausesAndShowsEveryRecordOnBothLines) {
    Lcd lcd;
    DeviceRig rig;
    SteppingClock stepping(rig.clock);
    rig.AnswerControls([&lcd](std::span<const uint8_t> message) { return lcd.Answer(message); });
    DeviceConfig config("01020003");
    config.SetString("DEV_ID", "0x01020003");
    auto& display = rig.MountChild(std::make_unique<NcrInternalDisplay>(), config);
    // A sale shown during the set-up waits for its end.
    const auto sale = Sale("SOUP", "2.50", "TOTAL", "2.50", 2.5).Encode();
    (void)display.Control(sale);
    // The set-up raises the strobe once before the first instruction (a stray character that the
    // clear instructions wipe).
    EXPECT_EQ(lcd.text, std::string("\0|", 2));
    // The six pauses below add up to 126 ms, so 200 ms covers the whole set-up and the sale that
    // waited for it.
    rig.Advance(200);
    ASSERT_TRUE(display.IsSetUp());
    EXPECT_EQ(lcd.instructions, (std::vector<uint8_t>{0x38, 0x01, 0x0C, 0x06, 0x01, 0x02, 0x80, 0xC0}));
    // Entry i is the least time between instruction i and the next. The last two instructions,
    // 0x80 and 0xC0, each come before a line of text and have no pause to check.
    const int64_t pauses[] = {100, 10, 10, 2, 2, 2};
    for (size_t i = 0; i < std::size(pauses); ++i)
        EXPECT_GE(lcd.at_ms[i + 1] - lcd.at_ms[i], pauses[i]) << "after instruction " << i;
    EXPECT_EQ(lcd.text.substr(1),
              "||||||"
              "|SOUP            2.50"
              "|TOTAL           2.50");

    // Idle content is shown like a sale.
    lcd.text.clear();
    const auto idle = Sale("WELCOME", "", "12:00", "", 0, 2).Encode();
    (void)display.Control(idle);
    rig.Poll();
    // Two lines of one bar and 20 characters each make 42, which puts the second bar at index 21.
    // The assertion must stop the test before that index is read from a shorter text.
    ASSERT_EQ(lcd.text.size(), 42u);
    EXPECT_EQ(lcd.text.substr(0, 8), "|WELCOME");
    EXPECT_EQ(lcd.text[21], '|');
}

}  // namespace

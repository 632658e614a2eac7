#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/displays/display_record.h"
#include "drivers/displays/character_displays.h"
#include "support/device_rig.h"

namespace {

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
        if (std::string_view(type) == "01020001") kGenericDisplayType.WriteDefaults(config);
        for (const auto& [key, value] : settings) config.SetString(key, value);
        return config;
    }
    // What the display sent for the record.
    std::string Show(const DisplayRecord& record) {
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
    for (const Case& c : cases) {
        // Each record differs from the last in its text, so every one is shown.
        EXPECT_EQ(Show(Sale("TOTAL", "", "TOTAL", c.amount_text, c.total)), "0c1b5141" + Hex(c.shown) + "0d")
            << c.amount_text;
    }
    const uint8_t short_record[] = {1, 0, 'X'};
    EXPECT_EQ(rig.Driver().Control(short_record), 0);
    EXPECT_EQ(RigHex(rig.TakeSent()), "");
}

TEST_F(CharacterDisplayTest, TheVellemanBoardSendsFramedMessagesAndTheInternalDisplayTheRecord) {
    std::string text = "<ID00><L1><PA><FA><Ma><WA><FK><AD>" + std::string("SOUP       2.50");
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
        EXPECT_EQ(controller.TakeSent(), std::string(reinterpret_cast<const char*>(bytes.data()) + 1, 145));
    }
}

}  // namespace

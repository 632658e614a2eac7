#include "drivers/keypads/parallel_keypad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/device_rig.h"
#include "ui/input/key_ring.h"

namespace {

// The buttons as the port's status lines show them: bit 7 Busy (11), 6 Ack (10), 5 Paper (12),
// 4 Select (13), 3 Error (15); 1 = pressed (pin pulled low).
constexpr int kBusy = 0x80, kSelect = 0x10, kError = 0x08;

class ParallelKeypadTest : public ::testing::Test {
  protected:
    void Mount(bool error_is_ctrl) {
        ClearKeys();
        DeviceConfig config("09010002");
        config.SetString("DEV_ID", "0x09010002");
        ParallelKeypad::WriteDefaults(config);
        config.SetInt("CONTROL", error_is_ctrl ? 1 : 0);
        rig.AnswerControls([this](std::span<const uint8_t> message) {
            return message.size() == 1 && message[0] == 1 ? lines : 0;
        });
        rig.MountChild(std::make_unique<ParallelKeypad>(), config);
        rig.Advance(60);  // the first reading only notes the lines
    }
    void TearDown() override { ClearKeys(); }

    // The keys posted for the lines, after one tick step.
    std::vector<KeyEvent> Press(int pressed) {
        lines = pressed;
        rig.Advance(60);
        std::vector<KeyEvent> keys;
        while (KeyAvailable()) keys.push_back(Keys().Take());
        return keys;
    }
    std::string Typed(int pressed) {
        std::string typed;
        for (const KeyEvent& key : Press(pressed)) typed += static_cast<char>(key.character);
        return typed;
    }

    DeviceRig rig;
    int lines = 0;
};

TEST_F(ParallelKeypadTest, EachNewlyPressedButtonTypesItsKeyOnce) {
    Mount(false);
    struct Step {
        int pressed;
        const char* typed;
    } steps[] = {
        {kSelect, "4"},          // Select (13) is key 4
        {kSelect, ""},           // held
        {0, ""},                 // released
        {kBusy | kError, "15"},  // several at once, in key order
        {0x07, ""},              // the unused low bits are no buttons
    };
    for (const Step& step : steps) EXPECT_EQ(Typed(step.pressed), step.typed) << step.pressed;
    EXPECT_EQ(rig.PeerControls().back(), std::vector<uint8_t>{1});
}

// With CONTROL the Error (15) button is Ctrl for the other four and types nothing itself.
TEST_F(ParallelKeypadTest, ErrorButtonIsCtrlWhenConfigured) {
    Mount(true);
    EXPECT_TRUE(Press(kError).empty());
    const std::vector<KeyEvent> keys = Press(kError | kBusy);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].code, 0x400 | 0x200 | 2);
    EXPECT_EQ(keys[0].character, '1');
}

TEST_F(ParallelKeypadTest, AnInactiveScreenStopsTheKeys) {
    Mount(false);
    const uint8_t inactive[] = {200}, active[] = {201};
    (void)rig.Driver().Control(inactive);
    EXPECT_EQ(Typed(kBusy), "");
    (void)rig.Driver().Control(active);
    EXPECT_EQ(Typed(kBusy), "");  // held across the change
    EXPECT_EQ(Typed(0), "");
    EXPECT_EQ(Typed(kBusy), "1");
}

}  // namespace

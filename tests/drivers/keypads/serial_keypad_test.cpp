#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "drivers/keypads/serial_keypad.h"
#include "support/device_rig.h"
#include "ui/input/key_ring.h"

namespace {

constexpr int kCts = 1, kDsr = 2, kRi = 4, kCd = 8;

// A serial port with buttons across its lines: each pressed button joins a row (0 TX, held in break;
// 1 DTR; 2 RTS) to a modem line, which reads active while its row is driven.
class ButtonMatrix {
  public:
    std::set<std::pair<int, int>> pressed;

    int Answer(std::span<const uint8_t> message) {
        if (message.size() == 2 && message[0] == 2) dtr_ = message[1] != 0;
        if (message.size() == 2 && message[0] == 3) rts_ = message[1] != 0;
        if (message.size() != 1 || message[0] != 5) return 0;
        int lines = 0;
        for (const auto& [row, line] : pressed)
            if (row == 0 || (row == 1 && dtr_) || (row == 2 && rts_)) lines |= line;
        return lines;
    }

  private:
    bool dtr_ = false;
    bool rts_ = false;
};

class SerialKeypadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearKeys();
        DeviceConfig config("09010003");
        config.SetString("DEV_ID", "0x09010003");
        SerialKeypad::WriteDefaults(config);
        rig.AnswerControls([this](std::span<const uint8_t> message) { return matrix.Answer(message); });
        rig.MountChild(std::make_unique<SerialKeypad>(), config);
    }
    void TearDown() override { ClearKeys(); }

    // The characters of the keys posted since the last call.
    std::string Typed() {
        std::string typed;
        while (KeyAvailable()) typed += static_cast<char>(Keys().Take().character);
        return typed;
    }
    std::string Press(std::set<std::pair<int, int>> buttons) {
        matrix.pressed = std::move(buttons);
        rig.Advance(60);
        return Typed();
    }

    DeviceRig rig;
    ButtonMatrix matrix;
};

TEST_F(SerialKeypadTest, EachNewlyPressedButtonTypesItsKeyOnce) {
    ASSERT_FALSE(rig.PeerControls().empty());
    EXPECT_EQ(rig.PeerControls()[0], (std::vector<uint8_t>{4, 1}));  // break on
    rig.Advance(60);                                                 // the first reading only notes the lines
    struct Step {
        std::set<std::pair<int, int>> pressed;
        const char* typed;
    } steps[] = {
        {{{1, kDsr}}, "7"},                        // DTR with DSR
        {{{1, kDsr}}, ""},                         // held
        {{}, ""},                                  // released
        {{{1, kDsr}, {2, kCd}, {0, kRi}}, "279"},  // several at once, in key order
        {{{0, kCts}}, "4"},                        // a short with TX alone is key 4 and no other
        {{{2, kCts}}, "<"},
    };
    for (const Step& step : steps) EXPECT_EQ(Press(step.pressed), step.typed);

    EXPECT_EQ(SerialKeypad::ButtonWord(kCts, kCts, kCts, kCts), 0x100);
    EXPECT_EQ(SerialKeypad::ButtonWord(0, kDsr, 0, 0), 0x020);
}

TEST_F(SerialKeypadTest, AnInactiveScreenStopsTheKeysAndDefaultsTypeDigitsWithAlt) {
    rig.Advance(60);
    const uint8_t inactive[] = {200}, active[] = {201};
    (void)rig.Driver().Control(inactive);
    EXPECT_EQ(Press({{0, kCd}}), "");
    (void)rig.Driver().Control(active);
    // A button held across the change gives no key; a new press does.
    EXPECT_EQ(Press({{0, kCd}}), "");
    EXPECT_EQ(Press({}), "");
    EXPECT_EQ(Press({{2, kRi}}), ":");

    DeviceConfig config("09010003");
    SerialKeypad::WriteDefaults(config);
    EXPECT_EQ(config.GetInt("SCAN10"), 0x20B);
    EXPECT_EQ(config.GetInt("ASC10"), ':');
    EXPECT_TRUE(rig.Driver().Close(false));
    EXPECT_EQ(rig.PeerControls().back(), (std::vector<uint8_t>{4, 0}));
}

}  // namespace

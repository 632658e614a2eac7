#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/framework/device_registry.h"
#include "drivers/scales/generic_scale.h"
#include "sales/screens/sales_screen_parts.h"
#include "support/device_rig.h"

namespace {

class GenericScaleTest : public ::testing::Test {
  protected:
    void SetUp() override { Scale() = ScaleState{}; }
    void TearDown() override { Scale() = ScaleState{}; }

    static DeviceConfig Config(std::initializer_list<std::pair<const char*, const char*>> settings = {}) {
        DeviceConfig config("04010001");
        config.SetString("DEV_ID", "0x04010001");
        kGenericScaleType.WriteDefaults(config);
        for (const auto& [key, value] : settings) config.SetString(key, value);
        return config;
    }
};

TEST_F(GenericScaleTest, FramesBecomeWeightsOfTheSale) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> settings;
        std::string bytes;
        double weight;  // -1: no reading
    } cases[] = {
        {"the default layout", {}, "+01.250", 1.25},
        {"a threshold above the weight reports 0", {{"THRESHOLD", "20000"}}, "+01.250", 0},
        {"a minus sign never matches the layout", {}, "-01.250", -1},
        {"noise before a frame is skipped", {}, "??+00.500", 0.5},
        {"a byte that breaks a literal is not a new start", {}, "+0+01.250", -1},
        {"x positions take anything", {{"FORMAT", "ST,nnnn.nxkg"}}, "ST,0012.3 kg", 0.123},
        {"escaped layout bytes",
         {{"FORMAT", "\\x02nnnnn\\x03"}, {"CONV_FACT", "1"}},
         "\x02"
         "01250\x03",
         0.125},
        {"the factor in ten-thousandths", {{"CONV_FACT", "10000"}}, "+00.003", 3},
    };
    for (const Case& c : cases) {
        Scale() = ScaleState{};
        DeviceRig rig;
        rig.MountChild(std::make_unique<GenericScale>(), Config(c.settings));
        EXPECT_TRUE(Scale().present) << c.name;
        rig.Answer(c.bytes);
        rig.Poll(3);
        if (c.weight < 0) {
            EXPECT_FALSE(Scale().weight_valid) << c.name;
            EXPECT_EQ(Scale().weight, 0) << c.name;
        } else {
            EXPECT_DOUBLE_EQ(Scale().weight, c.weight) << c.name;
        }
    }
    EXPECT_FALSE(Scale().present);
    EXPECT_EQ(OpenScaleCount(), 0);
}

TEST_F(GenericScaleTest, TheRequestGoesOutEveryPeriod) {
    EXPECT_EQ(GenericScale::PeriodTicks(50), 10);
    EXPECT_EQ(GenericScale::PeriodTicks(1000), 91);
    EXPECT_EQ(GenericScale::PeriodTicks(20000), 910);

    DeviceRig rig;
    rig.MountChild(std::make_unique<GenericScale>(),
                   Config({{"SEND_FORMAT", "\\x05W\\x0D"}, {"SEND_PERIOD", "500"}}));
    // The tick clock starts at the first poll; the first request goes out a period later.
    rig.Advance(600);
    EXPECT_EQ(RigHex(rig.TakeSent()), "05570d");
    rig.Advance(400);
    EXPECT_EQ(RigHex(rig.TakeSent()), "");
    rig.Advance(200);
    EXPECT_EQ(RigHex(rig.TakeSent()), "05570d");

    DeviceRig quiet;
    quiet.MountChild(std::make_unique<GenericScale>(), Config());
    quiet.Advance(3000);
    EXPECT_EQ(RigHex(quiet.TakeSent()), "");
    const uint8_t inactive[] = {200};
    (void)quiet.Driver().Control(inactive);
    EXPECT_EQ(quiet.PeerControls(), (std::vector<std::vector<uint8_t>>{{102}}));
}

TEST_F(GenericScaleTest, TheSaleTakesTheWeightIntoItsQuantityAndClosingEndsWeighing) {
    DeviceRig rig;
    auto& scale = rig.MountChild(std::make_unique<GenericScale>(), Config());
    rig.Answer("+01.250");
    rig.Poll();
    EXPECT_TRUE(Scale().weight_valid);
    EXPECT_DOUBLE_EQ(ScaleQuantity(Scale().weight, 0, 0), 1.25);
    EXPECT_EQ(OpenScaleCount(), 1);
    EXPECT_TRUE(scale.Close(false));
    EXPECT_EQ(scale.status, kDeviceBusy);
    EXPECT_EQ(OpenScaleCount(), 0);
    EXPECT_FALSE(Scale().present);
}

}  // namespace

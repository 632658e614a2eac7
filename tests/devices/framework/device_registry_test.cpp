#include "devices/framework/device_registry.h"

#include "devices/device_site.h"
#include "support/device_rig.h"

namespace {

TEST(DeviceRegistry, LooksUpRowsLimitsAndRules) {
    InstallDeviceTypes(kTestRows);
    EXPECT_EQ(DeviceTypeAt(4).type_id, 0u);  // the end row
    EXPECT_EQ(DeviceTypeAt(-1).type_id, 0u);
    EXPECT_EQ(FindDeviceType(0x01010006), nullptr);
    EXPECT_EQ(CreateDevice(0), nullptr);
    EXPECT_NE(CreateDevice(0x07010001), nullptr);
    EXPECT_EQ(GetDeviceCodeLimit(0x06020099), 999);
    EXPECT_EQ(GetDeviceCodeLimit(0x0E010001), 0);
    InstallDeviceTypes({});

    EXPECT_TRUE(IsTopLevelDeviceType(0x06020004));
    EXPECT_TRUE(IsTopLevelDeviceType(0x06990001));  // any port
    EXPECT_TRUE(IsTopLevelDeviceType(0x01010002));
    EXPECT_FALSE(IsTopLevelDeviceType(0x01010001));  // a Generic Printer sits on a port
    EXPECT_TRUE(DeviceMayAttach(0x01010001, 2, 0x01020001));
    EXPECT_FALSE(DeviceMayAttach(0x05010001, 6, 0x07010001));  // the Jarltech's seventh port
    EXPECT_TRUE(DeviceMayAttach(0x06020004, 0, 0x02990001));   // any reader on a serial port
    EXPECT_TRUE(IsRequestScreenType(0x01010007));
    EXPECT_FALSE(IsRequestScreenType(0x01010008));
}

// A driver under the rig: it answers every "?" it reads with "ok" and a pause-spaced "!".
class Echo : public Device {
  public:
    void Poll() override {
        for (int b = Input(0)->ReadByte(); b >= 0; b = Input(0)->ReadByte())
            if (b == '?') {
                const uint8_t ok[] = {'o', 'k'}, bang[] = {'!'};
                Input(0)->Write(ok);
                Input(0)->Pause(100);
                Input(0)->Write(bang);
            }
    }
};

TEST(DeviceRig, PlaysATableOfExchanges) {
    DeviceRig rig;
    DeviceConfig config("07010001");
    rig.MountChild(std::make_unique<Echo>(), config, 0x07010001);
    EXPECT_TRUE(rig.Play({
        {"", "3f"},
        {"6f6b", "", 50},
        {"21", ""},
        {"", ""},
    }));
    EXPECT_FALSE(rig.Play({{"21", ""}}));
}

}  // namespace

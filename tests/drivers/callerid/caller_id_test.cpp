#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/framework/device_registry.h"
#include "drivers/callerid/caller_id.h"
#include "foundation/settings/terminal_identity.h"
#include "net/messages/net_message.h"
#include "support/device_rig.h"

namespace {

class CallerIdTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetNetMessageRouter([this](const NetMessagePtr& message) { sent.push_back(message); });
    }
    void TearDown() override { SetNetMessageRouter(nullptr); }

    // The calls reported so far, each as "terminal:calling/called".
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        for (const NetMessagePtr& message : sent) {
            if (message->code() != NetCode::CallerIdInfo || message->payload.size() != kCallerIdInfoSize)
                continue;
            const char* bytes = reinterpret_cast<const char*>(message->payload.data());
            calls.push_back(std::to_string(message->destination) + ":" + std::string(bytes + 1) + "/" +
                            std::string(bytes + 33));
        }
        sent.clear();
        return calls;
    }

    std::vector<NetMessagePtr> sent;
};

TEST_F(CallerIdTest, TheMessageHoldsBothNumbersZeroFilled) {
    const auto message = BuildCallerIdInfo("912345678", "2101234");
    EXPECT_EQ(message[0], 50);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&message[1])), "912345678");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&message[33])), "2101234");
    for (size_t i = 10; i < 33; ++i) EXPECT_EQ(message[i], 0) << i;
    EXPECT_EQ(message[64], 0);
}

TEST_F(CallerIdTest, TheGenericModemReportsTheDigitsAfterItsTag) {
    struct Case {
        const char* terminal;
        std::string lines;
        std::vector<std::string> calls;
    } cases[] = {
        {"0", "RING\r\nNMBR = 912345678\r\n", {"0:912345678/"}},
        {"47", "DATE = 0321\r\nNMBR=+351 21-000 0001\r\n", {"2:351210000001/"}},
        {"15", "NMB\r\nXNMBR = 1\r\n", {}},
        {"15", "NMBR " + std::string(300, '9') + "\r\n", {}},  // too long
    };
    for (const Case& c : cases) {
        DeviceRig rig;
        DeviceConfig config("08010001");
        config.SetString("DEV_ID", "0x08010001");
        kGenericCallerIdType.WriteDefaults(config);
        config.SetString("TERMINAL", c.terminal);
        rig.MountChild(std::make_unique<GenericCallerId>(), config);
        EXPECT_EQ(rig.TakeSent(), "AT#CID=1\r");
        rig.Answer(c.lines);
        rig.Poll();
        EXPECT_EQ(Calls(), c.calls) << c.lines;
    }
}

TEST_F(CallerIdTest, TheFritzBoxReportsAPortsNumberWhenItStartsRinging) {
    DeviceRig rig;
    DeviceConfig config("08020001");
    config.SetString("DEV_ID", "0x08020001");
    config.SetInt("POSTO_PORT1", 3 * 16 + 15);
    config.SetInt("POSTO_PORT2", 15);  // none
    rig.MountChild(std::make_unique<FritzCallerId>(), config);
    auto frame = [](std::string states, std::string numbers = {}) {
        std::string f = "~\xC0\x7D\x5E\xFF\xA0" + states + std::string(8, 'z');
        if (!numbers.empty()) f += numbers;
        return f;
    };
    std::string numbers(128, '\0');
    numbers.replace(0, 9, "912345678");
    numbers.replace(32, 4, "5550");
    // The numbers come in a long frame, then port 1 and 2 begin to ring; then port 1 again with no number.
    const std::string script = frame(std::string("\0\0\0\0", 4), numbers) +
                               frame(std::string("\1\1\0\0", 4)) + frame(std::string("\0\0\0\0", 4)) +
                               frame(std::string("\1\0\0\0", 4)) + "~";
    rig.Answer(script);
    rig.Poll(static_cast<int>(script.size()) + 2);
    EXPECT_EQ(Calls(), std::vector<std::string>{"3:912345678/"});
}

TEST_F(CallerIdTest, CallerIdsMayOnlySitOnLinePorts) {
    EXPECT_TRUE(DeviceMayAttach(0x06020004, 0, 0x08010001));
    EXPECT_TRUE(DeviceMayAttach(0x06060001, 0, 0x08020001));
    EXPECT_TRUE(DeviceMayAttach(0x06060002, 0, 0x08010001));
    EXPECT_FALSE(IsTopLevelDeviceType(0x08010001));
    EXPECT_FALSE(DeviceMayAttach(0x06050001, 0, 0x08010001));
}

}  // namespace

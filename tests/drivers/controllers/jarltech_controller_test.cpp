#include "drivers/controllers/jarltech_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "devices/displays/display_record.h"
#include "foundation/messages/message_queue.h"
#include "line_controller_bench.h"
#include "support/device_rig.h"

namespace {

constexpr char kStartCommands[] =
    "1b20 1b23 1b25 1b26 1b31 1b36 1b4d 1b4e 1b4f 1b50 1bf2 1b2902 1b2a3f 1b2b6d 1b2cff 1b2d 1b2e 1b2f 1b30 "
    "1bff";
// The configuration block of the default settings.
constexpr char kDefaultBlock[] =
    "aa80070a aa80080a aa80090f aa80167f aa81000c aa810103 aa810283 aa81080c aa810903 aa810a83 aa81100c "
    "aa811103 aa811283 aa81180c aa811903 aa811a83 aa800a51 aa800c51 aa800e51 aa801083 cc";

DeviceConfig DefaultConfig() {
    DeviceConfig config("05010001");
    kJarltechControllerType.WriteDefaults(config);
    return config;
}

std::string Hex(std::string_view spaced) { return RigHex(RigBytes(spaced)); }

class JarltechTest : public ::testing::Test {
  protected:
    void SetUp() override { ClearBufferedMessages(); }
    void TearDown() override { ClearBufferedMessages(); }

    JarltechController& Mount(DeviceConfig config = DefaultConfig()) {
        return bench.Mount(std::make_unique<JarltechController>(), kJarltechControllerType, std::move(config),
                           true, {0, 1, 4, 5, 6, 7});
    }
    // Acknowledges every block byte and the end, and lets the controller settle.
    void Download() {
        (void)bench.TakeLine();
        for (size_t i = 0; i <= JarltechController::kBlockSize; ++i) {
            bench.ToDriver("fa");
            bench.Poll();
        }
        (void)bench.TakeLine();
    }

    LineControllerBench bench;
};

TEST_F(JarltechTest, DownloadsTheBlockOneAcknowledgedByteAtATime) {
    JarltechController& controller = Mount();
    EXPECT_EQ(controller.status, kDeviceBusy);
    EXPECT_EQ(bench.TakeLine(), Hex(kStartCommands));
    const std::vector<uint8_t> block = JarltechController::ConfigurationBlock(DefaultConfig());
    EXPECT_EQ(RigHex(std::string(block.begin(), block.end())), Hex(kDefaultBlock));

    // Nothing goes out without an acknowledgement, and other bytes are not one.
    bench.ToDriver("41");
    bench.Poll(10);
    EXPECT_EQ(bench.TakeLine(), "");

    for (uint8_t byte : block) {
        bench.ToDriver("fa");
        bench.Poll();
        ASSERT_EQ(bench.TakeLine(), RigHex(std::string(1, static_cast<char>(byte))) + " p1 ");
    }
    EXPECT_TRUE(controller.Downloading());
    bench.ToDriver("fa");
    bench.Poll();
    EXPECT_FALSE(controller.Downloading());
    EXPECT_EQ(controller.status, kDeviceReady);
    EXPECT_EQ(bench.TakeLine(), " p8000 1b20 p100 ");
}

TEST_F(JarltechTest, ASilentControllerIsReportedAndLeavesItsChildrenAlone) {
    JarltechController& controller = Mount();
    (void)bench.TakeLine();
    bench.Advance(19000);
    EXPECT_EQ(controller.status, kDeviceBusy);
    bench.Advance(2000);
    EXPECT_EQ(controller.status, kDeviceUnavailable);
    auto message = TakeBufferedMessage();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->type, ErrorType::Hardware);
    EXPECT_EQ(std::string(message->text.View()), "Peripheral Controller not found.");

    bench.FromChild(6, "01");
    bench.ToDriver("fa");
    bench.Poll(5);
    EXPECT_EQ(bench.TakeLine(), "");
    EXPECT_FALSE(controller.Downloading());
}

TEST_F(JarltechTest, PrinterDataLeavesInFramesOfFortyOnePerTick) {
    Mount();
    Download();
    bench.FromChild(1, std::string(200, 'a'));  // 100 bytes of 0xaa
    bench.Child(1).status = kDeviceBusy;
    std::vector<std::string> frames;
    for (int pass = 0; pass < 60 && frames.size() < 4; ++pass) {
        bench.Poll();
        if (std::string sent = bench.TakeLine(); !sent.empty()) frames.push_back(sent);
    }
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], "1b4228" + std::string(80, 'a'));
    EXPECT_EQ(frames[1], "1b4228" + std::string(80, 'a'));
    EXPECT_EQ(frames[2], "1b4214" + std::string(40, 'a'));
    EXPECT_EQ(bench.Child(1).status, kDeviceReady);

    // A printer in error is cleared: the outputs report none.
    bench.Child(0).status = kDeviceError | 3;
    bench.Poll();
    EXPECT_EQ(bench.Child(0).status, kDeviceReady);
}

TEST_F(JarltechTest, DisplayDrawersAndCardDataTravelAsCommands) {
    Mount();
    Download();
    DisplayRecord record;
    DisplayRecord::SetField(record.text1, "ABCDEFGHIJKLMNOPQRSTUVWXY");
    DisplayRecord::SetField(record.amount_text1, "12,50");
    DisplayRecord::SetField(record.text2, "Total");
    const auto bytes = record.Encode();
    bench.ChildEnd(5).Write(std::span<const uint8_t>(bytes).subspan(1));
    bench.Poll();
    EXPECT_EQ(bench.TakeLine(),
              "1b21" + RigHex("ABCDEFGHIJKLMN 12,50") + " p50 " + RigHex("Total               "));

    // Open requests fire each drawer; a state query has no command.
    for (auto [index, command] : {std::pair{6, "1b34"}, std::pair{7, "1b35"}}) {
        bench.FromChild(index, "02");
        bench.Poll();
        EXPECT_EQ(bench.TakeLine(), "");
        bench.FromChild(index, "01");
        bench.Poll();
        EXPECT_EQ(bench.TakeLine(), command);
    }

    bench.ToDriver("3b3132333f");
    bench.Poll(6);
    EXPECT_EQ(bench.TakeChild(4), "3b3132333f");
}

TEST_F(JarltechTest, ClosingWaitsForQueuedChildBytesUnlessForced) {
    JarltechController& controller = Mount();
    Download();
    bench.FromChild(0, "41");
    bench.FromChild(1, "42");
    EXPECT_FALSE(controller.Close(false));
    EXPECT_TRUE(controller.Close(true));
    bench.Poll(4);
    EXPECT_TRUE(controller.Close(false));
}

TEST_F(JarltechTest, DefaultsAreWrittenOnlyWithoutABaudRate) {
    DeviceConfig config("05010001");
    config.SetInt("AUX1BAUD", 3);
    config.SetInt("LCDLIGHT", 150);
    kJarltechControllerType.WriteDefaults(config);
    EXPECT_EQ(config.GetInt("LCDLIGHT"), 150);
    EXPECT_FALSE(config.Has("AUX2BAUD"));
    config.SetInt("AUX1BAUD", 0);
    kJarltechControllerType.WriteDefaults(config);
    EXPECT_EQ(config.GetInt("AUX1BAUD"), 12);
    EXPECT_EQ(config.GetInt("AUX4HANDSHAKE"), 1);
    EXPECT_EQ(config.GetInt("DISPLAYLIGHT"), 63);
    EXPECT_EQ(config.GetInt("CD2VOLTAGE"), 1);
}

}  // namespace

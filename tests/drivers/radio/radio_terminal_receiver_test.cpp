/*
 * Tests the RadioTerminalReceiver driver against a scripted antenna. The start-up probe decides
 * how it talks from then on: an antenna that answers gets plain commands, a silent one gets a slot
 * command and a prefix before each message. Tests that send run Initialise after Mount and then
 * give messages to Control, which queues them until the antenna has answered an attention byte.
 * Packets heard from the antenna are collected in to_master by a net handler.
 */
#include "drivers/radio/radio_terminal_receiver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/protocol/wire.h"
#include "devices/radio/radio_requests.h"
#include "foundation/settings/program_settings.h"
#include "net/messages/net_message.h"
#include "support/device_rig.h"

namespace {

// The configuration block for system 77 (0x4D) and terminals 1 to 9999.
constexpr std::string_view kConfigBlock = "4d004d0001000f27";

class RadioTerminalReceiver_ : public ::testing::Test {
  protected:
    void SetUp() override {
        ProgramSettings.Set("RadioSystem", "77");
        RegisterNetHandler(NetCode::FromAntena, true, [this] {
            const auto payload = CurrentNetPayload();
            to_master.emplace_back(payload.begin(), payload.end());
        });
    }
    void TearDown() override {
        // The handler holds a pointer to this fixture, so it must not stay registered after the
        // test.
        UnregisterNetHandler(NetCode::FromAntena);
        ProgramSettings.Set("RadioSystem", "");
    }

    RadioTerminalReceiver& Mount(std::initializer_list<std::pair<const char*, const char*>> settings = {}) {
        DeviceConfig config("03010001");
        config.SetString("DEV_ID", "0x03010001");
        // The defaults are written first so that the settings of the test can replace them.
        kRadioTerminalReceiverType.WriteDefaults(config);
        for (const auto& [key, value] : settings) config.SetString(key, value);
        return rig.MountChild(std::make_unique<RadioTerminalReceiver>(), config);
    }

    // Runs the start-up with an antenna that answers the probe (mode A) or not.
    void Initialise(bool answers_probe) {
        // A step holds the bytes expected from the driver, the antenna's answer and, where given,
        // a time. An empty answer to the probe 2d stands for the silent antenna.
        ASSERT_TRUE(rig.Play({
            {"20", "4d0a"},       // attention; the antenna is ready
            {"09 20", "", 1000},  // initialisation
            {"2d", answers_probe ? "4d0a" : "", 1000},
        }));
        if (answers_probe)
            EXPECT_TRUE(rig.Play({{std::string("08") + std::string(kConfigBlock), "4d0a"}}));
        else
            EXPECT_TRUE(rig.Play({{std::string("2d3e0700 2d2d3e08") + std::string(kConfigBlock), "4d0a"}}));
    }

    static std::vector<uint8_t> Text(int terminal, std::string_view text) {
        WireWriter writer;
        // The first byte of a message to Control gives its kind: 0 is a text, 1 an upload and 2 a
        // table edit. The terminal follows in four bytes.
        writer.U8(0);
        writer.U32(static_cast<uint32_t>(terminal));
        writer.FixedText(text, 32);
        return writer.Take();
    }

    DeviceRig rig;
    std::vector<std::vector<uint8_t>> to_master;
};

TEST_F(RadioTerminalReceiver_, AnAntennaThatAnswersTheProbeIsConfiguredAloneAndGetsTextsAfterAttention) {
    RadioTerminalReceiver& receiver = Mount();
    Initialise(true);
    (void)receiver.Control(Text(5, "  Request done"));
    const std::string text = RigHex("  Request done                  ");
    EXPECT_TRUE(rig.Play({
        {"20", "4d0a"},  // attention, and the antenna answers
        {"03 0500 4d00" + text, ""},
    }));
    // The text was sent without an answer being needed, and it must not stay in the queue to be
    // sent again.
    EXPECT_EQ(receiver.QueuedMessages(), 0u);
}

TEST_F(RadioTerminalReceiver_, ASilentAntennaGetsTheSlotCommandAndEveryMessageIsPrefixed) {
    RadioTerminalReceiver& receiver = Mount();
    Initialise(false);
    WireWriter edit;
    edit.U8(2);
    edit.U32(9);
    for (int b : {1, 12, 0, 2, 101, 0, 3, 0})
        edit.U8(static_cast<uint8_t>(b));  // 1 item, table 12, 2 persons
    (void)receiver.Control(edit.View());
    // After the prefix 2d2d3e come terminal 9 and system 77, low byte first, then the head of the
    // edit. The item is not packed: 101 and 3 go out as 6500 and 0300.
    EXPECT_TRUE(rig.Play({{"20", "4d0a"}, {"2d2d3e 04 0900 4d00 010c0002 65000300", ""}}));
}

TEST_F(RadioTerminalReceiver_, WithoutMessagesOnlyUploadsAreQueued) {
    RadioTerminalReceiver& receiver = Mount({{"NOMSG", "1"}, {"EXTRATIME", "1"}});
    // Both results fit one and a half times the length plus 15: 150 + 15 = 165 and 180 + 15 = 195.
    EXPECT_EQ(receiver.PauseLength(100), 165);
    EXPECT_EQ(receiver.PauseLength(120), 195);
    (void)receiver.Control(Text(5, "hello"));
    // With NOMSG set the text is discarded on arrival, so it does not wait in the queue either.
    EXPECT_EQ(receiver.QueuedMessages(), 0u);
    WireWriter upload;
    upload.U8(1);
    upload.U32(5);
    upload.U32(1);
    upload.U32(0x10203);
    upload.FixedText("Coffee", 16);
    (void)receiver.Control(upload.View());
    EXPECT_EQ(receiver.QueuedMessages(), 1u);
}

// What the antenna hears goes to the master; noise between packets is skipped, and a packet that
// claims more items than a request may hold is dropped at once, so the next one still arrives.
TEST_F(RadioTerminalReceiver_, PacketsGoToTheMasterAndImpossibleCountsAreDropped) {
    // The start-up is not played here, so packets have to get through even before the antenna is
    // configured.
    Mount();
    RadioRequestRecord receipt;
    receipt.type = 'R';
    receipt.terminal = 5;
    receipt.system = 77;
    const std::vector<uint8_t> packet = BuildRadioPacket(receipt);
    std::vector<uint8_t> huge = packet;
    // Byte 9 is the item count. A driver that waited for 35 items would swallow the good packet
    // behind this one as their data.
    huge[9] = 35;
    std::string bytes = "\x01\x02xyz";
    bytes.append(huge.begin(), huge.end());
    bytes.append(packet.begin(), packet.end());
    rig.Answer(bytes);
    // There are more polls than bytes, which is enough even if a poll takes a single byte.
    rig.Poll(static_cast<int>(bytes.size()) + 2);
    ASSERT_EQ(to_master.size(), 1u);
    // The forwarded message names the antenna by its device id and carries the packet unchanged.
    EXPECT_EQ(to_master[0], BuildFromAntenna(0x03010001, packet));
}

}  // namespace

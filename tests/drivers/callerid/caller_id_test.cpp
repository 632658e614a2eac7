/*
 * Runs the caller id devices against scripted answers and checks which terminals are told of a
 * call. A test mounts a device in a DeviceRig, feeds it text or frames with Answer and lets it
 * work with Poll or Advance; the messages it routes land in the fixture, where Calls() turns them
 * into short strings to compare. Settings must be complete before the mount, since the device
 * sends its set-up from them. The Zyxel tests also follow a data call from dialling to hang-up
 * through the state the driver reports.
 */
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
        // The router is shared by the whole process and this lambda holds the fixture's address,
        // so TearDown has to take it out before the fixture is destroyed.
        SetNetMessageRouter([this](const NetMessagePtr& message) { sent.push_back(message); });
    }
    void TearDown() override { SetNetMessageRouter(nullptr); }

    // The calls reported so far, each as "terminal:calling/called".
    std::vector<std::string> Calls() {
        // Reading empties the list: a second call returns only what was reported since the first.
        // Messages of another code or size are left out, yet they are cleared as well.
        std::vector<std::string> calls;
        for (const NetMessagePtr& message : sent) {
            if (message->code() != NetCode::CallerIdInfo || message->payload.size() != kCallerIdInfoSize)
                continue;
            // The size check above keeps the offsets in range. Byte 0 is skipped, the calling
            // number starts at 1 and the called number at 33; each string ends at its first zero
            // byte, so the zero fill is what separates them.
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
    // The nine digits of 912345678 fill bytes 1 to 9, so bytes 10 to 32 are the unused rest of the
    // first field.
    for (size_t i = 10; i < 33; ++i) EXPECT_EQ(message[i], 0) << i;
    // The last byte of the second field must stay zero, or a reader would run past the end of the
    // message.
    EXPECT_EQ(message[64], 0);
}

TEST_F(CallerIdTest, TheGenericModemReportsTheDigitsAfterItsTag) {
    // Terminal settings are taken in steps of 16: 47 is 2 * 16 + 15 and leads to terminal 2, and 0
    // leads to terminal 0. Of the number only the digits remain, so "+351 21-000 0001" is reported
    // as 351210000001.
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
        // The defaults go in first, so that the terminal set after them is the value that stands.
        kGenericCallerIdType.WriteDefaults(config);
        config.SetString("TERMINAL", c.terminal);
        rig.MountChild(std::make_unique<GenericCallerId>(), config);
        // Taken before the answer is queued, which shows that the set-up command goes out at the
        // mount and not in response to the modem.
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
    // This is 63, terminal 3. Port 2 gets a bare 15, so its ringing must not be reported although
    // it has a number.
    config.SetInt("POSTO_PORT1", 3 * 16 + 15);
    config.SetInt("POSTO_PORT2", 15);  // none
    rig.MountChild(std::make_unique<FritzCallerId>(), config);
    // A frame is the '~' and five lead bytes, one state byte per port, eight filler bytes and, in
    // the long form, the numbers. It has no closing '~': the start of the next frame ends it, and
    // so the script needs one more at its end.
    auto frame = [](std::string states, std::string numbers = {}) {
        std::string f = "~\xC0\x7D\x5E\xFF\xA0" + states + std::string(8, 'z');
        if (!numbers.empty()) f += numbers;
        return f;
    };
    // The block gives each port 32 bytes, zero filled: port 1 at offset 0 and port 2 at 32. The
    // state strings are likewise built with an explicit length of 4, because a plain literal would
    // stop at its first zero.
    std::string numbers(128, '\0');
    numbers.replace(0, 9, "912345678");
    numbers.replace(32, 4, "5550");
    // The numbers come in a long frame, then port 1 and 2 begin to ring; then port 1 again with no number.
    const std::string script = frame(std::string("\0\0\0\0", 4), numbers) +
                               frame(std::string("\1\1\0\0", 4)) + frame(std::string("\0\0\0\0", 4)) +
                               frame(std::string("\1\0\0\0", 4)) + "~";
    rig.Answer(script);
    // Polls more often than there are bytes, so the script is used up even at one byte per poll.
    rig.Poll(static_cast<int>(script.size()) + 2);
    EXPECT_EQ(Calls(), std::vector<std::string>{"3:912345678/"});
}

// Later values win: the settings given here are written over the defaults, and a key left out
// keeps its default.
DeviceConfig ZyxelConfig(std::initializer_list<std::pair<const char*, const char*>> settings) {
    DeviceConfig config("08030001");
    config.SetString("DEV_ID", "0x08030001");
    kZyxelCallerIdType.WriteDefaults(config);
    for (const auto& [key, value] : settings) config.SetString(key, value);
    return config;
}

TEST_F(CallerIdTest, TheZyxelSetUpIsCompletedFromItsSettings) {
    {
        DeviceRig rig;
        auto& zyxel = rig.MountChild(std::make_unique<ZyxelCallerId>(), ZyxelConfig({{"ONLY_PORT1", "0"},
                                                                                     {"CALLWAIT1", "1"},
                                                                                     {"MSN1", "2101"},
                                                                                     {"MSN2", "2102"},
                                                                                     {"DATAMSN", "2109"}}));
        EXPECT_EQ(zyxel.SetupCommand(3), "ATS119.3=0");
        EXPECT_EQ(zyxel.SetupCommand(6), "ATS79.2=1");
        EXPECT_EQ(zyxel.SetupCommand(7), "ATS79.3=0");
        EXPECT_EQ(zyxel.SetupCommand(10), "AT&ZI6=2101");
        EXPECT_EQ(zyxel.SetupCommand(13), "AT&ZOB=2102");
        EXPECT_EQ(zyxel.SetupCommand(17), "AT&ZOI=2109");
        // At 150 ms a command, 3000 ms has room for 20 commands.
        rig.Advance(3000);  // 150 ms after each command
        // Built from SetupCommand itself, so this checks the order, the completeness and the
        // carriage returns; the wording is pinned by the comparisons above.
        std::string expected;
        for (size_t n = 0; n < ZyxelCallerId::SetupCommandCount(); ++n)
            expected += zyxel.SetupCommand(n) + "\r";
        EXPECT_EQ(rig.TakeSent(), expected);
        EXPECT_TRUE(expected.starts_with("AT\rATE0\r") && expected.ends_with("ATS0=1\r"));
        EXPECT_EQ(zyxel.status, kDeviceReady);
    }
    DeviceRig rig;
    auto& zyxel = rig.MountChild(std::make_unique<ZyxelCallerId>(), ZyxelConfig({{"MSN1", "2101"}}));
    EXPECT_EQ(zyxel.SetupCommand(4), "ATS87.1=1");
    // MSN1 is set, yet the number goes out blank, because ONLY_PORT1 keeps its default here.
    EXPECT_EQ(zyxel.SetupCommand(10), "AT&ZI6=");  // port 1 answers every call
    EXPECT_EQ(zyxel.SetupCommand(12), "AT&ZI7=");
}

// Each call goes to the terminal of the port it is for; where port 1 answers every call, both
// ports' terminals hear of it, once each. A port without a terminal tells nobody.
TEST_F(CallerIdTest, TheZyxelTellsTheTerminalOfThePortCalled) {
    // 63 and 79 are 3 * 16 + 15 and 4 * 16 + 15, terminals 3 and 4. With both ports on 63 a single
    // message is expected, and a call for a port set to 15 is not passed on to the other port's
    // terminal.
    struct Case {
        const char* only_port1;
        const char* called;
        const char* terminal1;
        const char* terminal2;
        std::vector<std::string> calls;
    } cases[] = {
        {"0", "2101", "63", "79", {"3:912345678/2101"}},
        {"0", "2102", "63", "79", {"4:912345678/2102"}},
        {"1", "2101", "63", "79", {"3:912345678/2101", "4:912345678/2101"}},
        {"1", "2102", "63", "63", {"3:912345678/2102"}},
        {"0", "2101", "15", "79", {}},
    };
    for (const Case& c : cases) {
        DeviceRig rig;
        rig.MountChild(std::make_unique<ZyxelCallerId>(), ZyxelConfig({{"ONLY_PORT1", c.only_port1},
                                                                       {"MSN1", "2101"},
                                                                       {"MSN2", "2102"},
                                                                       {"POSTO_PORT1", c.terminal1},
                                                                       {"POSTO_PORT2", c.terminal2}}));
        (void)rig.TakeSent();
        rig.Answer("RING\r\nFM:912345678 TO:" + std::string(c.called) + "\r\n");
        rig.Advance(100);
        EXPECT_EQ(Calls(), c.calls) << c.only_port1 << " " << c.called << " " << c.terminal1;
        EXPECT_EQ(rig.PeerControls().back(), (std::vector<uint8_t>{2, 1}));  // RING raises DTR
    }
}

// Builds the block as the driver takes it: type in byte 0, number from byte 1, network in byte 32,
// data length in byte 36, data after the header. The number must end before byte 32, and the
// length is one byte, so data may have at most 255 bytes.
std::vector<uint8_t> DataBlock(const std::string& number, int network, const std::string& data) {
    std::vector<uint8_t> block(ZyxelCallerId::kBlockHeader + data.size(), 0);
    block[0] = ZyxelCallerId::kDataBlock;
    std::copy(number.begin(), number.end(), block.begin() + 1);
    block[32] = static_cast<uint8_t>(network);
    block[36] = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), block.begin() + ZyxelCallerId::kBlockHeader);
    return block;
}

// A data block dials its destination, goes out once the line is quiet after CONNECT, and the line
// hangs up after TIMEOUT seconds without traffic.
TEST_F(CallerIdTest, TheZyxelCarriesADataBlockOverADataCall) {
    DeviceRig rig;
    auto& zyxel = rig.MountChild(std::make_unique<ZyxelCallerId>(), ZyxelConfig({{"TIMEOUT", "2"}}));
    // Lets the set-up commands finish and discards them, so that the next text taken is the dial
    // command alone.
    rig.Advance(3000);
    (void)rig.TakeSent();
    const std::vector<uint8_t> block = DataBlock("2201", 3, "hello");
    EXPECT_EQ(zyxel.Control(block), 0);
    EXPECT_EQ(zyxel.Control(block), 0);  // the same block again is not queued twice
    EXPECT_EQ(rig.TakeSent(), "ATD2201\r");
    EXPECT_EQ(rig.PeerControls().back(), (std::vector<uint8_t>{2, 1}));
    EXPECT_EQ(zyxel.LineState(), ZyxelCallerId::State::Dialling);
    EXPECT_EQ(zyxel.QueuedBlocks(), 1u);

    rig.Answer("CONNECT 64000\r\n");
    rig.Advance(100);
    EXPECT_EQ(zyxel.LineState(), ZyxelCallerId::State::Connected);
    // Only 100 ms have passed since CONNECT, so the block is still held back; it leaves during the
    // following 500 ms.
    EXPECT_EQ(rig.TakeSent(), "");
    rig.Advance(500);
    EXPECT_EQ(rig.TakeSent(), "ORVT NET3 LEN5\r\nhello");
    EXPECT_EQ(zyxel.QueuedBlocks(), 0u);

    // An incoming block is taken off the line; the lines after it are read again.
    rig.Answer("ORVT NET2 LEN4\r\nFM:9\r\n");
    rig.Advance(100);
    EXPECT_TRUE(Calls().empty());

    // With TIMEOUT at 2 s, 1600 ms after the last traffic the line still stands; the next 1500 ms
    // bring it to 3100 ms and it hangs up.
    rig.Advance(1500);
    EXPECT_EQ(zyxel.LineState(), ZyxelCallerId::State::Connected);
    rig.Advance(1500);
    EXPECT_EQ(zyxel.LineState(), ZyxelCallerId::State::HangingUp);
    EXPECT_EQ(rig.PeerControls().back(), (std::vector<uint8_t>{2, 0}));  // DTR dropped
    rig.Answer("NO CARRIER\r\n");
    rig.Advance(100);
    EXPECT_EQ(zyxel.LineState(), ZyxelCallerId::State::Idle);

    // A block shorter than its header or than the length it announces is dropped.
    std::vector<uint8_t> cut = DataBlock("2201", 3, "hello");
    // The header still announces 5 bytes while 4 are left. Control returns 0 for this too, so the
    // proof of the drop is that nothing is dialled.
    cut.resize(cut.size() - 1);
    const uint8_t tiny[] = {0, '2'};
    EXPECT_EQ(zyxel.Control(cut), 0);
    EXPECT_EQ(zyxel.Control(tiny), 0);
    EXPECT_EQ(rig.TakeSent(), "");
    EXPECT_EQ(zyxel.LineState(), ZyxelCallerId::State::Idle);

    EXPECT_TRUE(zyxel.Close(false));
    // The set-up ended with ATS0=1, automatic answering; closing turns it off again.
    EXPECT_EQ(rig.TakeSent(), "ATS0=0\r");
}

TEST_F(CallerIdTest, CallerIdsMayOnlySitOnLinePorts) {
    EXPECT_TRUE(DeviceMayAttach(0x06020004, 0, 0x08010001));
    EXPECT_TRUE(DeviceMayAttach(0x06020004, 0, 0x08030001));
    EXPECT_TRUE(DeviceMayAttach(0x06060001, 0, 0x08020001));
    EXPECT_TRUE(DeviceMayAttach(0x06060002, 0, 0x08010001));
    // A caller id device is no top-level type, so it needs a parent that accepts it.
    EXPECT_FALSE(IsTopLevelDeviceType(0x08010001));
    EXPECT_FALSE(DeviceMayAttach(0x06050001, 0, 0x08010001));
}

}  // namespace

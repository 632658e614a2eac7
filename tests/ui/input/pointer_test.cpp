#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/input.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "input_fixture.h"
#include "ui/input/pointer_devices.h"
#include "ui/input/pointer_packets.h"

namespace {

class PointerTest : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        SetPointerScreen({800, 600, 800, 600, false, false});
    }
    static std::optional<RawPointer> Packet(int type, std::initializer_list<int> bytes) {
        PointerPacketDecoder decoder(type);
        std::optional<RawPointer> last;
        for (const int b : bytes)
            if (auto p = decoder.Feed(static_cast<uint8_t>(b))) last = p;
        return last;
    }
};

TEST_F(PointerTest, Ps2PacketsMoveRelativelyWithAcceleration) {
    PointerPacketDecoder decoder(kPointerPs2);
    const uint8_t bytes[] = {0x09, 0x0A, 0xF0};
    const PointerSample before = Pointer().present;
    FeedPointerBytes(decoder, bytes);
    EXPECT_EQ(Pointer().present.x, before.x + 17);
    EXPECT_EQ(Pointer().present.y, before.y + 28);
    EXPECT_EQ(Pointer().present.buttons, 1);
    ASSERT_EQ(Pointer().queue.size(), 1u);
}

TEST_F(PointerTest, SerialPacketsDecodeByTypeAndBadOnesAreDropped) {
    // IR300: 'T' "0500" any "0250" any on an 800 x 600 screen is (400, 150) pressed.
    const auto ir = Packet(10, {'T', '0', '5', '0', '0', 'x', '0', '2', '5', '0', 'x'});
    ASSERT_TRUE(ir);
    int x, y;
    MapRawPointer(*ir, {800, 600, 800, 600}, x, y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 150);
    EXPECT_TRUE(ir->pressed);
    // OKPOS: kept only when the six bytes add up to 0xFF.
    EXPECT_TRUE(Packet(19, {'p', 0x10, 0x01, 0x20, 0x01, 0xFF - ((('p' + 0x10 + 1 + 0x20 + 1)) & 0xFF)}));
    EXPECT_FALSE(Packet(19, {'p', 0x10, 0x01, 0x20, 0x01, 0x00}));
    // ELO: only 'T' packets are kept; a byte that does not start a packet is skipped.
    const auto elo = Packet(7, {0x00, 'U', 'T', 1, 0x00, 0x08, 0x00, 0x04, 0, 0, 0});
    ASSERT_TRUE(elo);
    EXPECT_EQ(elo->x, 4096 - 0x800);
    EXPECT_EQ(elo->y, 0x400);
    EXPECT_FALSE(Packet(7, {'U', 'X', 1, 0, 8, 0, 4, 0, 0, 0}));
    // A lost byte costs one packet: Hampshire restarts at every byte with bit 7 set.
    const auto hampshire = Packet(12, {0xC1, 0x10, 0xC2, 0x20, 0x30, 0x40});
    ASSERT_TRUE(hampshire);
    EXPECT_EQ(hampshire->x, (2 << 7) | 0x30);
    EXPECT_EQ(PointerTypeOf("elotouch"), 7);
    EXPECT_EQ(PointerTypeOf("nothing"), 0);
}

TEST_F(PointerTest, CalibrationScalesOnlyCalibratedTerminals) {
    PointerSettings s;
    s.scale_x = 8192, s.offset_x = 10, s.scale_y = 16384, s.offset_y = -5;
    EXPECT_EQ(Calibrate({100, 100, 1}, s), (PointerSample{60, 95, 1}));
    s.calibration_mode = 1, s.scale_x = 1000, s.scale_y = 250, s.offset_x = 0, s.offset_y = 0;
    EXPECT_EQ(Calibrate({100, 100, 1}, s), (PointerSample{200, 50, 1}));
    s.calibration_mode = 2;
    EXPECT_EQ(Calibrate({100, 40, 1}, s), (PointerSample{80, 50, 1}));
    s.calibration_mode = 5;
    EXPECT_EQ(Calibrate({100, 40, 1}, s), (PointerSample{100, 40, 1}));
    // A fresh terminal record holds scales of 0: the touch stays where it was.
    PointerSettings fresh;
    fresh.scale_x = fresh.scale_y = 0;
    EXPECT_EQ(Calibrate({123, 45, 1}, fresh), (PointerSample{123, 45, 1}));
}

TEST_F(PointerTest, TurnedAndUpsideDownScreensRotateRawPoints) {
    SetPointerScreen({600, 800, 600, 800, true, false});
    TransformPointer(10, 20, 0, false);
    EXPECT_EQ(Pointer().present, (PointerSample{20, 789, 0}));
    SetPointerScreen({800, 600, 800, 600, false, true});
    TransformPointer(10, 20, 0, false);
    EXPECT_EQ(Pointer().present, (PointerSample{789, 579, 0}));
}

TEST_F(PointerTest, QueueKeepsButtonChangesInOrder) {
    SetPointerState(1, 1, 1, false);
    SetPointerState(2, 2, 1, false);
    SetPointerState(3, 3, 0, false);
    EXPECT_EQ(GetPointerState(), (PointerSample{1, 1, 1}));
    EXPECT_EQ(GetPointerState(), (PointerSample{3, 3, 0}));
    EXPECT_EQ(GetPointerState(), (PointerSample{3, 3, 0}));
    QueuePointerButtons(1);
    ClearPointerQueue();
    EXPECT_EQ(GetPointerState().buttons, 0);
    const int values[7] = {9, 1, 5, 7, 3, 100, -50};
    EXPECT_EQ(MedianOfSeven(values), 5);
}

TEST_F(PointerTest, FilteredTouchesReportMediansFromTheEighthSample) {
    ProgramSettings.SetInt(1, "FilterInput");
    InitPointer();  // no POINTER: only reads the settings
    InputEventState s;
    auto sample = [&](int x, int y, int pressure) {
        ApplyInputEvent(s, EV_ABS, ABS_X, x);
        ApplyInputEvent(s, EV_ABS, ABS_Y, y);
        ApplyInputEvent(s, EV_ABS, 24, pressure);
        ApplyInputEvent(s, EV_SYN, 0, 0);
    };
    for (int i = 0; i < 7; ++i) sample(100 + i, 200, 1);
    EXPECT_TRUE(Pointer().queue.empty());
    for (int i = 7; i < 10; ++i) sample(100 + i, 200, 1);
    sample(0, 0, 0);  // lifts: no position
    ApplyInputEvent(s, EV_KEY, BTN_TOUCH, 0);
    ApplyInputEvent(s, EV_SYN, 0, 0);
    ASSERT_EQ(Pointer().queue.size(), 2u);
    EXPECT_EQ(Pointer().queue[0].buttons, 1);
    EXPECT_EQ(Pointer().queue[1].buttons, 0);
    EXPECT_TRUE(TouchMode());
    ClosePointerDevices();
}

TEST_F(PointerTest, UdpDatagramsOnLoopbackMoveAndPressThePointer) {
    ProgramSettings.SetText("0", "MOUSEPORT");
    // Port 0 is the default port; bind an explicit free one instead for the test.
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length);
    close(probe);
    ProgramSettings.SetInt(ntohs(a.sin_port), "MOUSEPORT");
    InitPointer();
    ASSERT_EQ(PointerUdpPort(), ntohs(a.sin_port));

    uint8_t datagram[20] = {};
    const uint32_t magic = 0xDEADBEEF, flags = kDatagramMoved | kDatagramAbsolute | 0x0002;
    const int32_t x = 32768, y = 65535;
    std::memcpy(datagram, &magic, 4);
    std::memcpy(datagram + 4, &x, 4);
    std::memcpy(datagram + 8, &y, 4);
    std::memcpy(datagram + 16, &flags, 4);
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_EQ(sendto(sender, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&a), sizeof a), 20);
    datagram[0] = 0;  // no magic: ignored
    ASSERT_EQ(sendto(sender, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&a), sizeof a), 20);
    close(sender);
    RunScheduler(50, false, Restriction::Unrestricted, "test");
    EXPECT_EQ(Pointer().present, (PointerSample{400, 600, 1}));
    ClosePointerDevices();
    EXPECT_EQ(PointerUdpPort(), -1);
}

}  // namespace

namespace {

TEST_F(PointerTest, ASerialTouchScreenOnAPtyReportsCalibratedPresses) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    ProgramSettings.SetText(ptsname(master), "TOUCHDEVICE");
    ProgramSettings.SetText("IR300,19200", "POINTER");
    ProgramSettings.SetInt(-1, "MOUSEPORT");
    InitPointer();
    PointerSettings calibrated;
    calibrated.enabled = true;
    calibrated.scale_x = 8192;  // halves x
    ApplyPointerSettings(calibrated);
    const char packet[] = "T0500x0250x";
    ASSERT_EQ(write(master, packet, 11), 11);
    RunScheduler(50, false, Restriction::Unrestricted, "test");
    EXPECT_EQ(Pointer().present, (PointerSample{200, 150, 1}));
    ClosePointerDevices();
    close(master);
}

}  // namespace

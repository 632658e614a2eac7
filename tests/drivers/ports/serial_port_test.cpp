#include "drivers/ports/serial_port.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "devices/links/device_connection.h"
#include "foundation/platform/system_calls.h"
#include "foundation/scheduler/scheduler.h"
#include "support/device_rig.h"

namespace {

// A pseudo-terminal: the port opens the terminal side, the test plays the far end on the other.
struct Pty {
    Pty() {
        char name[128];
        if (openpty(&far_end, &line, name, nullptr, nullptr) == 0) path = name;
        fcntl(far_end, F_SETFL, O_NONBLOCK);
        termios raw{};
        tcgetattr(far_end, &raw);
        cfmakeraw(&raw);
        tcsetattr(far_end, TCSANOW, &raw);
    }
    ~Pty() {
        if (far_end >= 0) close(far_end);
        close(line);
    }
    std::string Read() {
        std::string got;
        char chunk[256];
        for (ssize_t n; (n = read(far_end, chunk, sizeof chunk)) > 0;) got.append(chunk, n);
        return got;
    }
    void Send(std::string_view bytes) { (void)!write(far_end, bytes.data(), bytes.size()); }
    int far_end = -1, line = -1;
    std::string path;
};

// The kernel's calls, with the modem lines a test sets and a count of ioctls.
class ModemLines : public SystemCalls {
  public:
    ModemLines() { SetSystemCalls(this); }
    ~ModemLines() override { SetSystemCalls(nullptr); }
    int Ioctl(int fd, unsigned long request, void* argument) override {
        ++ioctls;
        if (request == TIOCMGET) {
            *static_cast<int*>(argument) = bits;
            return 0;
        }
        if (request == TIOCMSET) return 0;
        return SystemCalls::Ioctl(fd, request, argument);
    }
    int bits = TIOCM_CTS | TIOCM_DSR;
    int ioctls = 0;
};

DeviceConfig SerialConfig(const std::string& port, int baud = 9600, int handshake = 0) {
    DeviceConfig config("06020001");
    config.SetString("DEV_ID", "0x06020004");
    config.SetString("PORT", port);
    config.SetInt("BAUDRATE", baud);
    config.SetInt("HANDSHAKE", handshake);
    config.SetInt("TIMEOUT", 10);
    config.SetInt("PARITY", 2);  // a pseudo-terminal cannot take parity; the port opens anyway
    return config;
}

void RunWatchers() { RunScheduler(4, false, Restriction::Unrestricted, "test"); }

TEST(SerialPort, CarriesBytesBothWaysOverAPseudoTerminal) {
    Pty pty;
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<SerialPort>(), SerialConfig(pty.path));
    ASSERT_TRUE(port.IsOpen());
    rig.Peer().status = kDeviceBusy;
    rig.Answer("ticket\n");
    rig.Advance(20);
    EXPECT_EQ(pty.Read(), "ticket\n");
    EXPECT_EQ(rig.Peer().status, kDeviceReady);

    pty.Send("\x06status");
    RunWatchers();
    EXPECT_EQ(rig.TakeSent(), "\x06status");
    // No modem lines on a pseudo-terminal: they read as on.
    const uint8_t ask_lines[] = {5};
    EXPECT_EQ(port.Control(ask_lines), kModemCts | kModemDsr | kModemCd);

    const uint8_t stop_reading[] = {102};
    (void)port.Control(stop_reading);
    pty.Send("held");
    RunWatchers();
    EXPECT_EQ(rig.TakeSent(), "");
    const uint8_t resume_reading[] = {103};
    (void)port.Control(resume_reading);
    RunWatchers();
    EXPECT_EQ(rig.TakeSent(), "held");
}

// Pacing follows the rate the line runs at: a missing, zero or odd BAUDRATE is 9600.
TEST(SerialPort, PacesByTheRateInEffect) {
    struct Case {
        int setting;
        int64_t gap_ms;  // before the last 2 of 10 bytes may go
    } cases[] = {{9600, 9}, {0, 9}, {14400, 9}, {1200, 73}, {115200, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        Pty pty;
        DeviceRig rig;
        rig.MountParent(std::make_unique<SerialPort>(), SerialConfig(pty.path, c.setting));
        rig.Answer("0123456789");
        rig.Poll();
        rig.Poll();
        if (c.gap_ms == 0) {
            EXPECT_EQ(pty.Read(), "0123456789");
            continue;
        }
        EXPECT_EQ(pty.Read(), "01234567");
        rig.Advance(c.gap_ms - 3);
        EXPECT_EQ(pty.Read(), "");
        rig.Advance(6);
        EXPECT_EQ(pty.Read(), "89");
    }
}

TEST(SerialPort, HeldLineTimesOutAndRecoversWhenItMaySend) {
    struct Case {
        int handshake;
        int held_bits;  // modem lines while held
    } cases[] = {{2, TIOCM_DSR}, {1, TIOCM_CTS}, {3, TIOCM_CTS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handshake);
        Pty pty;
        ModemLines lines;
        lines.bits = c.held_bits;
        DeviceRig rig;
        rig.MountParent(std::make_unique<SerialPort>(), SerialConfig(pty.path, 9600, c.handshake));
        rig.Peer().status = kDeviceBusy;
        rig.Answer("job");
        rig.Advance(9990);
        EXPECT_EQ(pty.Read(), "");
        EXPECT_EQ(rig.Peer().status, kDeviceBusy);
        rig.Advance(20);
        EXPECT_EQ(rig.Peer().status, DeviceErrorStatus(PortError::Timeout));
        lines.bits = TIOCM_CTS | TIOCM_DSR;
        rig.Poll();
        EXPECT_EQ(rig.Peer().status, kDeviceReady);
        rig.Poll(2);
        EXPECT_EQ(pty.Read(), "job");
    }
}

// An adapter pulled out fails every write: the child hears of it at the time-out.
TEST(SerialPort, FailingWritesReachTheTimeout) {
    Pty pty;
    DeviceRig rig;
    rig.MountParent(std::make_unique<SerialPort>(), SerialConfig(pty.path));
    close(pty.far_end);
    pty.far_end = -1;
    rig.Peer().status = kDeviceBusy;
    rig.Answer("job");
    rig.Advance(10020);
    EXPECT_EQ(rig.Peer().status, DeviceErrorStatus(PortError::Timeout));
}

TEST(SerialPort, IdlePollsMakeNoSystemCall) {
    Pty pty;
    ModemLines lines;
    DeviceRig rig;
    rig.MountParent(std::make_unique<SerialPort>(), SerialConfig(pty.path, 9600, 3));
    int before = lines.ioctls;
    rig.Advance(1000);
    EXPECT_EQ(lines.ioctls, before);
}

// The line's input is watched, so an idle port asks for no polls; bytes to send, the pacing between
// them and a child still to be told that the line is ready do.
TEST(SerialPort, AsksForPollsOnlyWhileItHasSomethingToDo) {
    Pty pty;
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<SerialPort>(), SerialConfig(pty.path, 1200));
    rig.Poll();
    EXPECT_FALSE(port.NeedsPolling());
    EXPECT_EQ(port.MillisToNextStep(), Device::kNoTimedStep);
    rig.Answer("0123456789abcdef");
    EXPECT_TRUE(port.NeedsPolling());
    rig.Poll();
    EXPECT_TRUE(port.NeedsPolling());  // the second 8 bytes wait for the pacing
    rig.Advance(200);
    EXPECT_EQ(pty.Read(), "0123456789abcdef");
    EXPECT_FALSE(port.NeedsPolling());
    rig.Peer().status = kDeviceBusy;
    EXPECT_TRUE(port.NeedsPolling());
    rig.Poll();
    EXPECT_EQ(rig.Peer().status, kDeviceReady);
    EXPECT_FALSE(port.NeedsPolling());
}

TEST(SerialPort, MissingDeviceMakesThePortUnavailable) {
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<SerialPort>(), SerialConfig("/nonexistent/ttyUSB9"));
    EXPECT_TRUE(port.IsUnavailable());
    rig.Answer("job");
    rig.Advance(20);
    const uint8_t ask_lines[] = {5};
    EXPECT_EQ(port.Control(ask_lines), 0);
    EXPECT_EQ(rig.Peer().status, kDeviceReady);
    EXPECT_TRUE(port.Close(false));
}

TEST(SerialPort, PortSettingNamesANumberedDeviceOrAPath) {
    EXPECT_EQ(SerialDevicePath(String("3"), "/dev/ttyS%d"), "/dev/ttyS2");
    EXPECT_EQ(SerialDevicePath(String("/dev/ttyUSB0"), "/dev/ttyS%d"), "/dev/ttyUSB0");
    EXPECT_EQ(SerialDevicePath(String("1"), "/dev/rfcomm%d"), "/dev/rfcomm0");
    EXPECT_EQ(EffectiveBaudRate(14400, 115200), 115200);
}

TEST(SerialPort, FlushDropsQueueAndSendBufferAndCloseWaitsForTheQueue) {
    Pty pty;
    ModemLines lines;
    lines.bits = 0;
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<SerialPort>(), SerialConfig(pty.path, 9600, 2));
    rig.Answer("0123456789abcdef");
    rig.Poll(3);
    EXPECT_FALSE(port.Close(false));
    const uint8_t flush[] = {101};
    (void)port.Control(flush);
    EXPECT_EQ(port.Unsent(), 0);
    lines.bits = TIOCM_CTS | TIOCM_DSR;
    rig.Advance(50);
    EXPECT_EQ(pty.Read(), "");
    EXPECT_TRUE(port.Close(false));
    EXPECT_FALSE(port.IsOpen());
}

}  // namespace

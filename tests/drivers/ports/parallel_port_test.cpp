#include "drivers/ports/parallel_port.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <linux/ppdev.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "foundation/messages/message_queue.h"
#include "foundation/platform/system_calls.h"
#include "support/device_rig.h"
#include "support/temp_folder.h"

namespace {

// A parallel port device: "/dev/parport%d" opens the writing end of a pipe the test reads (and can
// fill to stall the port), and the port's requests act on a register bank. Other paths are the
// kernel's.
class FakeParport : public SystemCalls {
  public:
    FakeParport() {
        int ends[2];
        if (pipe2(ends, O_NONBLOCK) == 0) {
            reader = ends[0];
            writer = ends[1];
        }
        SetSystemCalls(this);
    }
    ~FakeParport() override {
        SetSystemCalls(nullptr);
        close(reader);
        close(writer);
    }

    int Open(const char* path, int flags) override {
        opened.push_back(path);
        if (!std::string(path).starts_with("/dev/parport")) return SystemCalls::Open(path, flags);
        parport_fd = dup(writer);
        return parport_fd;
    }
    int Ioctl(int fd, unsigned long request, void* argument) override {
        if (fd != parport_fd) return SystemCalls::Ioctl(fd, request, argument);
        if (request == PPCLAIM && claim_error != 0) {
            errno = claim_error;
            return -1;
        }
        switch (request) {
            case PPCLAIM:
            case PPRELEASE:
                requests.push_back(request == PPCLAIM ? "claim" : "release");
                return 0;
            case PPRSTATUS:
                *static_cast<unsigned char*>(argument) = status;
                return 0;
            case PPWDATA:
                requests.push_back("data " + std::to_string(*static_cast<unsigned char*>(argument)));
                return 0;
            case PPWCONTROL:
                requests.push_back("control " + std::to_string(*static_cast<unsigned char*>(argument)));
                return 0;
            case LPRESET:
                requests.push_back("reset");
                return 0;
            default:
                return SystemCalls::Ioctl(fd, request, argument);
        }
    }

    std::string Read() {
        std::string got;
        char chunk[4096];
        for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) > 0;) got.append(chunk, n);
        return got;
    }
    // Fills the pipe so that the next write would block.
    void Stall() {
        const std::string block(4096, 'x');
        while (write(writer, block.data(), block.size()) > 0) {
        }
        while (write(writer, "x", 1) > 0) {
        }
    }

    int reader = -1, writer = -1, parport_fd = -1;
    int claim_error = 0;
    unsigned char status = 0xD8;  // a printer that is ready: not busy, paper in, selected, no error
    std::vector<std::string> opened;
    std::vector<std::string> requests;
};

DeviceConfig ParallelConfig(const std::string& dev, int bps = 0) {
    DeviceConfig config("06010001");
    config.SetString("DEV_ID", "0x06010001");
    config.SetString("DEV", dev);
    if (bps) config.SetInt("BPS", bps);
    return config;
}

TEST(ParallelPort, WritesTheChildsBytesInStepsOfEightPacedByTheByteRate) {
    FakeParport parport;
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<ParallelPort>(), ParallelConfig("1", 1000));
    ASSERT_EQ(parport.opened, std::vector<std::string>{"/dev/parport0"});
    EXPECT_EQ(port.PortKind(), ParallelPort::Kind::Parport);
    EXPECT_EQ(parport.requests, std::vector<std::string>{"claim"});
    rig.Peer().status = kDeviceBusy;
    rig.Answer("0123456789");
    rig.Poll();
    EXPECT_EQ(parport.Read(), "01234567");
    EXPECT_EQ(port.PacingMs(), 8);
    rig.Advance(6);
    EXPECT_EQ(parport.Read(), "");
    rig.Advance(4);
    EXPECT_EQ(parport.Read(), "89");
    rig.Poll();
    EXPECT_EQ(rig.Peer().status, kDeviceReady);
    EXPECT_TRUE(port.Close(false));
    EXPECT_EQ(parport.requests.back(), "release");
}

// Without BPS the rate is 9600 bytes a second: 8 bytes take under a millisecond.
TEST(ParallelPort, DefaultRateSendsTenBytesInTwoPolls) {
    FakeParport parport;
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<ParallelPort>(), ParallelConfig("1"));
    rig.Answer("0123456789");
    rig.Poll(2);
    EXPECT_EQ(parport.Read(), "0123456789");
    EXPECT_EQ(port.PacingMs(), 0);
}

// A printer that takes nothing for 20 s puts its child in error: paper out when the status lines
// say so, otherwise a time-out. It is then probed a byte at a time until it takes data again.
TEST(ParallelPort, StalledPrinterReportsPaperOutOrTimeoutAndIsProbedByteByByte) {
    struct Case {
        unsigned char status;
        uint32_t child;
    } cases[] = {
        {0xD8, DeviceErrorStatus(PortError::Timeout)},
        {0xD8 | 0x20, DeviceErrorStatus(PortError::PaperOut)},
        {0x78, DeviceErrorStatus(PortError::PaperOut)},
        {0x58, DeviceErrorStatus(PortError::Timeout)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        FakeParport parport;
        parport.status = c.status;
        DeviceRig rig;
        auto& port = rig.MountParent(std::make_unique<ParallelPort>(), ParallelConfig("1", 1000));
        parport.Stall();
        rig.Peer().status = kDeviceBusy;
        rig.Answer("ticket");
        rig.Poll();
        EXPECT_EQ(port.PacingMs(), 6);  // would block: the bytes waiting at the byte rate
        rig.Advance(19990);
        EXPECT_EQ(rig.Peer().status, kDeviceBusy);
        rig.Advance(120);
        EXPECT_EQ(rig.Peer().status, c.child);

        (void)parport.Read();
        std::string probe;
        for (int i = 0; i < 100 && probe.empty(); ++i) {
            rig.Poll();
            probe = parport.Read();
        }
        EXPECT_EQ(probe, "t");  // one byte while in error
        EXPECT_EQ(rig.Peer().status, c.child);
        rig.Advance(20);
        EXPECT_EQ(parport.Read(), "icket");
        EXPECT_EQ(rig.Peer().status, kDeviceReady);
    }
}

// Code 1 reads the five status pins, 1 for a pin held low; codes 2 and 3 write the registers.
TEST(ParallelPort, ControlCodesReachThePortsRegisters) {
    FakeParport parport;
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<ParallelPort>(), ParallelConfig("2"));
    EXPECT_EQ(parport.opened.back(), "/dev/parport1");
    struct Case {
        unsigned char status;
        int answer;
    } cases[] = {{0x78, 0x00}, {0x80, 0xF8}, {0x7F, 0x00}, {0x68, 0x10}, {0xD8, 0xA0}};
    const uint8_t read[] = {1};
    for (const Case& c : cases) {
        parport.status = c.status;
        EXPECT_EQ(port.Control(read), c.answer) << int(c.status);
    }
    parport.requests.clear();
    const uint8_t data[] = {2, 0x41}, control[] = {3, 0x09}, short_data[] = {2}, flush[] = {101};
    EXPECT_EQ(port.Control(data), 0);
    EXPECT_EQ(port.Control(control), 0);
    EXPECT_EQ(port.Control(short_data), 0);
    rig.Answer("dropped");
    EXPECT_EQ(port.Control(flush), 0);
    rig.Poll(3);
    EXPECT_EQ(parport.Read(), "");
    EXPECT_EQ(parport.requests, (std::vector<std::string>{"data 65", "control 9", "reset"}));
}

// A port claimed by another program, or a path that does not open, leaves the port unavailable:
// it says so once, answers 1 to every code and touches no register.
TEST(ParallelPort, RefusedPortIsUnavailableAndTouchesNoRegister) {
    ClearBufferedMessages();
    for (const char* dev : {"1", "/nonexistent/lp9"}) {
        SCOPED_TRACE(dev);
        FakeParport parport;
        parport.claim_error = EBUSY;
        DeviceRig rig;
        auto& port = rig.MountParent(std::make_unique<ParallelPort>(), ParallelConfig(dev));
        EXPECT_TRUE(port.IsUnavailable());
        parport.requests.clear();
        const uint8_t read[] = {1}, data[] = {2, 0x41};
        EXPECT_EQ(port.Control(read), 1);
        EXPECT_EQ(port.Control(data), 1);
        rig.Answer("job");
        rig.Advance(20);
        EXPECT_EQ(parport.Read(), "");
        EXPECT_TRUE(parport.requests.empty());
        EXPECT_TRUE(port.Close(false));
    }
    EXPECT_EQ(BufferedMessageCount(), 2u);
    ClearBufferedMessages();
}

// A path that is no parallel port (a plain file or a FIFO) takes the data only; its status lines
// read as all pins high.
TEST(ParallelPort, PlainFileTakesTheDataOnly) {
    FakeParport parport;
    TempFolder folder;
    const std::string path = folder / "lp.out";
    TempFolder::Write(path, "");
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<ParallelPort>(), ParallelConfig(path));
    ASSERT_FALSE(port.IsUnavailable());
    EXPECT_EQ(port.PortKind(), ParallelPort::Kind::DataOnly);
    rig.Answer("receipt text\n");
    rig.Advance(10);
    const uint8_t read[] = {1}, data[] = {2, 0x41};
    EXPECT_EQ(port.Control(read), 0);
    EXPECT_EQ(port.Control(data), 0);
    EXPECT_TRUE(parport.requests.empty());
    EXPECT_TRUE(port.Close(false));
    EXPECT_EQ(TempFolder::Read(path), "receipt text\n");
}

}  // namespace

#include "drivers/ports/socket_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "devices/links/device_connection.h"
#include "drivers/ports/server_socket_port.h"
#include "foundation/scheduler/scheduler.h"
#include "support/device_rig.h"
#include "support/log_capture.h"

namespace {

// A loopback listener the test opens and closes; it accepts one connection at a time.
class Listener {
  public:
    Listener() {
        // Take a free port, then let it go, so that the port first finds nobody there.
        int probe = Bind(0);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        close(probe);
    }
    ~Listener() { Down(); }
    void Up() {
        descriptor_ = Bind(port);
        listen(descriptor_, 4);
    }
    void Down() {
        if (client_ >= 0) close(client_);
        if (descriptor_ >= 0) close(descriptor_);
        client_ = descriptor_ = -1;
    }
    // Everything the port has sent so far on the accepted connection.
    std::string Received() {
        if (client_ < 0) client_ = accept4(descriptor_, nullptr, nullptr, SOCK_NONBLOCK);
        std::string got;
        char chunk[4096];
        for (ssize_t n; client_ >= 0 && (n = recv(client_, chunk, sizeof chunk, 0)) > 0;)
            got.append(chunk, n);
        return got;
    }
    void Send(std::string_view bytes) {
        (void)Received();
        (void)!send(client_, bytes.data(), bytes.size(), 0);
    }
    void Hang() {
        (void)Received();
        close(client_);
        client_ = -1;
    }
    int port = 0;

  private:
    static int Bind(int port) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        return fd;
    }
    int descriptor_ = -1;
    int client_ = -1;
};

DeviceConfig SocketConfig(int port) {
    DeviceConfig config("06060001");
    config.SetString("DEV_ID", "0x06060001");
    config.SetString("ADDRESS", "127.0.0.1");
    config.SetInt("PORT", port);
    return config;
}

void RunWatchers() { RunScheduler(4, false, Restriction::Unrestricted, "test"); }

// What a printer does with its port: an error is announced once, then it flushes the port and,
// once the port is ready again, sends the job anew.
TEST(SocketPort, JobQueuedWhileTheListenerIsDownArrivesOnceAfterTheFlush) {
    Listener listener;
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<SocketPort>(), SocketConfig(listener.port));
    rig.Peer().status = kDeviceBusy;
    rig.Answer("JOB-1;");
    rig.Poll(3);
    EXPECT_EQ(port.State(), SocketPort::LinkState::Closed);
    EXPECT_EQ(rig.Peer().status, DeviceErrorStatus(PortError::NotReady));
    rig.Peer().status = kDeviceErrorAnnounced | static_cast<uint32_t>(PortError::NotReady);
    const uint8_t flush[] = {101};
    (void)port.Control(flush);

    rig.Advance(2000);  // attempts go on about twice a second; the announced error stays
    EXPECT_EQ(DeviceStateOf(rig.Peer().status), 3u);
    listener.Up();
    rig.Advance(600);
    EXPECT_EQ(port.State(), SocketPort::LinkState::Connected);
    EXPECT_EQ(rig.Peer().status, kDeviceReady);
    rig.Answer("JOB-1;");
    rig.Advance(10);
    EXPECT_EQ(listener.Received(), "JOB-1;");
}

TEST(SocketPort, CarriesBothWaysAndKeepsUnsentBytesOverADrop) {
    Listener listener;
    listener.Up();
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<SocketPort>(), SocketConfig(listener.port));
    rig.Poll(2);
    ASSERT_EQ(port.State(), SocketPort::LinkState::Connected);
    rig.Answer(std::string(3000, 'x'));
    rig.Poll(3);
    EXPECT_EQ(listener.Received(), std::string(3000, 'x'));
    listener.Send("\x06");
    RunWatchers();
    EXPECT_EQ(rig.TakeSent(), "\x06");

    listener.Hang();
    RunWatchers();
    EXPECT_EQ(port.State(), SocketPort::LinkState::Closed);
    rig.Answer("after");
    rig.Advance(600);
    EXPECT_EQ(port.State(), SocketPort::LinkState::Connected);
    rig.Poll(2);
    EXPECT_EQ(listener.Received(), "after");
}

// A child that waits for answers (a cash machine's server) is told when the peer closes in order
// with every byte it was sent acknowledged: its request will never be answered on that connection.
TEST(SocketPort, APeerThatClosesInOrderIsALostLinkForAChildThatWaitsForAnswers) {
    Listener listener;
    listener.Up();
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<SocketPort>(), SocketConfig(listener.port));
    rig.Poll(2);
    ASSERT_EQ(port.State(), SocketPort::LinkState::Connected);
    rig.Answer("PURCHASE 12.30;");
    rig.Poll(3);
    ASSERT_EQ(listener.Received(), "PURCHASE 12.30;");
    EXPECT_EQ(rig.Peer().status, kDeviceReady);

    listener.Hang();
    RunWatchers();
    rig.Poll();
    EXPECT_EQ(port.State(), SocketPort::LinkState::Closed);
    EXPECT_EQ(rig.Peer().status, DeviceErrorStatus(PortError::NotReady));
    rig.Peer().status = kDeviceErrorAnnounced | static_cast<uint32_t>(PortError::NotReady);
    rig.Advance(600);
    EXPECT_EQ(port.State(), SocketPort::LinkState::Connected);
    EXPECT_EQ(rig.Peer().status, kDeviceReady);
}

TEST(SocketPort, DisconnectHoldsUntilConnect) {
    Listener listener;
    listener.Up();
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<SocketPort>(), SocketConfig(listener.port));
    rig.Poll(2);
    const uint8_t disconnect[] = {1}, connect[] = {2};
    EXPECT_EQ(port.Control(disconnect), 0);
    rig.Advance(2000);
    EXPECT_EQ(port.State(), SocketPort::LinkState::Closed);
    EXPECT_EQ(port.Control(connect), 0);
    rig.Poll(2);
    EXPECT_EQ(port.State(), SocketPort::LinkState::Connected);
}

// Idle, the port asks for no polls: closed, it says when it tries again; connecting, its descriptor is
// watched for the outcome; connected, it asks only while bytes wait or its child is still to hear
// that it is ready.
TEST(SocketPort, AsksForPollsOnlyWhileItHasWorkAndSaysWhenItTriesAgain) {
    Listener listener;
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<SocketPort>(), SocketConfig(listener.port));
    rig.Poll(3);
    ASSERT_EQ(port.State(), SocketPort::LinkState::Closed);
    EXPECT_EQ(rig.Peer().status, DeviceErrorStatus(PortError::NotReady));
    EXPECT_FALSE(port.NeedsPolling());
    const int64_t wait = port.MillisToNextStep();
    EXPECT_GT(wait, 400);  // more than 45 ticks after the drop
    EXPECT_LE(wait, 560);

    listener.Up();
    rig.clock.AdvanceMs(wait - 6);
    port.Poll();
    EXPECT_EQ(port.State(), SocketPort::LinkState::Closed);
    rig.clock.AdvanceMs(6);
    port.Poll();
    EXPECT_NE(port.State(), SocketPort::LinkState::Closed);
    EXPECT_FALSE(port.NeedsPolling());
    RunWatchers();  // the connection's outcome comes through the watched descriptor, not a poll
    ASSERT_EQ(port.State(), SocketPort::LinkState::Connected);
    EXPECT_TRUE(port.NeedsPolling());  // the child still reads "not ready"
    port.Poll();
    EXPECT_EQ(rig.Peer().status, kDeviceReady);
    EXPECT_FALSE(port.NeedsPolling());
    EXPECT_EQ(port.MillisToNextStep(), Device::kNoTimedStep);

    rig.Answer("JOB;");
    EXPECT_TRUE(port.NeedsPolling());
    rig.Poll();
    EXPECT_FALSE(port.NeedsPolling());
    EXPECT_EQ(listener.Received(), "JOB;");
}

TEST(SocketPort, UnresolvableAddressFailsTheAttempt) {
    DeviceConfig config = SocketConfig(9);
    config.SetString("ADDRESS", "no-such-host.invalid");
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<SocketPort>(), config);
    rig.Poll();
    EXPECT_EQ(port.State(), SocketPort::LinkState::Closed);
    EXPECT_EQ(rig.Peer().status, DeviceErrorStatus(PortError::NotReady));
}

DeviceConfig ServerConfig() {
    DeviceConfig config("06060002");
    config.SetString("DEV_ID", "0x06060002");
    config.SetInt("PORT", 0);  // any free port
    return config;
}

int ConnectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

std::string ReadNow(int fd) {
    char chunk[4096];
    ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    return n > 0 ? std::string(chunk, n) : std::string();
}

// A printer on a server socket port takes one job after another: the child reads ready whenever
// everything has gone out.
TEST(ServerSocketPort, SendsToTheFirstClientHearsAllAndReportsReady) {
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<ServerSocketPort>(), ServerConfig());
    ASSERT_TRUE(port.Server().IsListening());
    rig.Peer().status = kDeviceBusy;
    rig.Answer("waits");
    rig.Poll(2);
    EXPECT_EQ(rig.Peer().status, kDeviceBusy);

    int first = ConnectTo(port.Server().LocalPort());
    RunWatchers();
    int second = ConnectTo(port.Server().LocalPort());
    RunWatchers();
    ASSERT_EQ(port.Server().clients().size(), 2u);
    rig.Poll(2);
    EXPECT_EQ(rig.Peer().status, kDeviceReady);
    RunWatchers();
    EXPECT_EQ(ReadNow(first), "waits");
    EXPECT_EQ(ReadNow(second), "");

    rig.Peer().status = kDeviceBusy;
    rig.Answer("second job");
    rig.Poll(2);
    EXPECT_EQ(rig.Peer().status, kDeviceReady);
    EXPECT_EQ(ReadNow(first), "second job");

    (void)!send(first, "A", 1, 0);
    (void)!send(second, "B", 1, 0);
    RunWatchers();
    RunWatchers();
    std::string heard = rig.TakeSent();
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, "AB");
    close(first);
    close(second);
}

// Bytes that wait for a client ask for no polls: a client that connects brings them out.
TEST(ServerSocketPort, BytesWaitForAClientWithoutPolls) {
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<ServerSocketPort>(), ServerConfig());
    rig.Poll();
    EXPECT_FALSE(port.NeedsPolling());
    rig.Answer("waits");
    rig.Poll();
    EXPECT_FALSE(port.NeedsPolling());
    int client = ConnectTo(port.Server().LocalPort());
    RunWatchers();
    ASSERT_EQ(port.Server().clients().size(), 1u);
    EXPECT_TRUE(port.NeedsPolling());
    rig.Poll();
    EXPECT_FALSE(port.NeedsPolling());
    RunWatchers();
    EXPECT_EQ(ReadNow(client), "waits");
    close(client);
}

// A client that floods the port is closed once its bytes would pass the bound; the child keeps
// what came within it, and the other client goes on both ways.
TEST(ServerSocketPort, AClientWhoseBytesWouldPassTheBoundIsClosedAndTheOthersGoOn) {
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<ServerSocketPort>(), ServerConfig());
    const int flooder = ConnectTo(port.Server().LocalPort());
    RunWatchers();
    const int other = ConnectTo(port.Server().LocalPort());
    RunWatchers();
    ASSERT_EQ(port.Server().clients().size(), 2u);

    LogCapture capture(1);
    const std::string block(64 * 1024, 'x');
    int64_t sent = 0;
    bool closed = false;
    for (int i = 0; i < 2000 && !closed; ++i) {
        const ssize_t n = send(flooder, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) sent += n;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) closed = true;
        RunWatchers();
        closed = closed || port.Server().clients().size() == 1;
    }
    ASSERT_TRUE(closed);
    EXPECT_GT(sent, ServerSocketPort::kMostWaitingForChild);
    ASSERT_EQ(port.Server().clients().size(), 1u);
    // The flooder's end sees the close.
    char byte;
    ssize_t got = 0;
    for (int i = 0; i < 200; ++i) {
        got = recv(flooder, &byte, 1, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) break;
        RunWatchers();
    }
    EXPECT_LE(got, 0);
    const std::string log = capture.Finish();
    size_t lines = 0;
    for (size_t at = log.find("client closed"); at != std::string::npos;
         at = log.find("client closed", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;

    const std::string heard = rig.TakeSent();
    EXPECT_LE(static_cast<int64_t>(heard.size()), ServerSocketPort::kMostWaitingForChild);
    EXPECT_EQ(heard.find_first_not_of('x'), std::string::npos);
    (void)!send(other, "B", 1, 0);
    RunWatchers();
    RunWatchers();
    EXPECT_EQ(rig.TakeSent(), "B");
    rig.Answer("to the other");
    rig.Poll(2);
    RunWatchers();
    EXPECT_EQ(ReadNow(other), "to the other");
    close(flooder);
    close(other);
}

}  // namespace

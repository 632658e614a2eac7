#include "net/tunnel/tunnel_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "foundation/settings/program_settings.h"
#include "support/fake_clock.h"

namespace {

TEST(TunnelServerUrl, TheHostAndAPortReadLikeACNumber) {
    struct Case {
        const char* url;
        const char* host;
        int port;
    } cases[] = {
        {"tunnel.example.net", "tunnel.example.net", 11000},
        {"10.1.2.3:0x2af8", "10.1.2.3", 11000},
        {"10.1.2.3:12000", "10.1.2.3", 12000},
        {"host:010", "host", 8},
        {"host:", "host", 0},
    };
    for (const Case& c : cases) {
        TunnelServerAddress address = ParseTunnelServerUrl(c.url);
        EXPECT_STREQ(address.host.CStr(), c.host) << c.url;
        EXPECT_EQ(address.port, c.port) << c.url;
    }
}

TEST(TunnelPorts, OnlyTheFixedPortTheWebServerAndListedPortsMayBeReached) {
    struct Case {
        int64_t requested;
        const char* listed;
        bool allowed;
        int local;
        bool special;
    } cases[] = {
        {22, "", true, 22, false},
        {3389, "5900;3389", true, 3389, false},
        {3389, "5900", false, 3389, false},
        {3389, "33890;389", false, 3389, false},
        {0, "5900;", false, 0, false},  // an empty item lists nothing
        {5900, " 5900 ;x", true, 5900, false},
        {-22, "-22", true, -22, false},
        {65536, "", true, 8080, false},
        {65537, "", true, 8443, false},
        {65538, "65538", false, 0, true},
        {int64_t{1} << 40, "", false, 0, true},
    };
    for (const Case& c : cases) {
        TunnelPortDecision decision = DecideTunnelPort(c.requested, c.listed, 8080, 8443);
        EXPECT_EQ(decision.allowed, c.allowed) << c.requested << " " << c.listed;
        EXPECT_EQ(decision.local_port, c.local) << c.requested;
        EXPECT_EQ(decision.invalid_special, c.special) << c.requested;
    }
}

// A listening socket on loopback that counts the connections reaching it.
class CountingListener {
  public:
    CountingListener() {
        descriptor_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(descriptor_, 8), 0);
        socklen_t size = sizeof address;
        getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~CountingListener() { close(descriptor_); }
    // Accepts and closes whatever waits; the number accepted so far.
    int Accepted() {
        for (int client; (client = accept(descriptor_, nullptr, nullptr)) >= 0; ++accepted_) close(client);
        return accepted_;
    }
    int port() const { return port_; }

  private:
    int descriptor_ = -1;
    int port_ = 0;
    int accepted_ = 0;
};

TEST(TunnelClientRetry, AFailedConnectionIsTriedAgainSixtySecondsLaterAndNotBefore) {
    FakeClock clock;
    // A dotted address needs no name server, but the resolver wants one to exist.
    ProgramSettings.Set("DNS", "127.0.0.1");
    CountingListener server;
    // The server hangs up at once, so every attempt ends in the error state.
    TunnelClient client({String("not a key text"), String("till"), String("/nonexistent/device.key")});
    client.Start(("127.0.0.1:" + std::to_string(server.port())).c_str());
    auto run_until_error = [&] {
        for (int i = 0; i < 200 && client.state() != TunnelClient::State::Error; ++i) {
            (void)server.Accepted();
            RunScheduler(5, true, Restriction::Unrestricted, "test");
        }
    };
    run_until_error();
    ASSERT_EQ(client.state(), TunnelClient::State::Error);
    EXPECT_EQ(server.Accepted(), 1);

    RunScheduler(59000, false, Restriction::Unrestricted, "test");
    EXPECT_EQ(client.state(), TunnelClient::State::Error);
    EXPECT_EQ(server.Accepted(), 1);

    RunScheduler(1500, false, Restriction::Unrestricted, "test");
    run_until_error();
    EXPECT_EQ(server.Accepted(), 2);
    EXPECT_EQ(client.state(), TunnelClient::State::Error);
    ProgramSettings.Set("DNS", nullptr);
}

TEST(TunnelClientRetry, AnInvalidPortFailsToConnectWithoutContactingAnything) {
    FakeClock clock;
    TunnelClient client({String("text"), String("till"), String("/nonexistent/device.key")});
    client.Start("127.0.0.1:70000");
    EXPECT_EQ(client.state(), TunnelClient::State::Error);
    EXPECT_EQ(client.server().port, 70000);
}

}  // namespace

#include "net/tunnel/port_tunnel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "foundation/scheduler/scheduler.h"

namespace {

// Small socket buffers, so that a reader that does not read soon holds the writer up.
int Listen(int& port) {
    int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int small = 4096;
    setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(descriptor, 4), 0);
    socklen_t size = sizeof address;
    getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return descriptor;
}

// Runs the scheduler until the condition holds; false when it never did.
template <typename Condition>
bool RunUntil(Condition condition) {
    for (int i = 0; i < 20000; ++i) {
        if (condition()) return true;
        RunScheduler(1, true, Restriction::Unrestricted, "test");
    }
    return condition();
}

class PortTunnelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_listener_ = Listen(server_port_);
        local_listener_ = Listen(local_port_);
    }
    void TearDown() override {
        for (int descriptor : {server_listener_, local_listener_, server_, local_})
            if (descriptor >= 0) close(descriptor);
    }
    // Starts the tunnel and accepts both of its connections; the announce it sent first.
    std::string Open() {
        tunnel_ =
            std::make_unique<PortTunnel>(htonl(INADDR_LOOPBACK), server_port_, 65536, local_port_,
                                         String("till-1"), [this](PortTunnel& t) { ended_ = t.state(); });
        EXPECT_TRUE(tunnel_->Start());
        EXPECT_TRUE(RunUntil(
            [&] { return (server_ = accept4(server_listener_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0; }));
        std::string announce;
        EXPECT_TRUE(RunUntil([&] {
            char bytes[256];
            ssize_t got = recv(server_, bytes, sizeof bytes, 0);
            if (got > 0) announce.append(bytes, static_cast<size_t>(got));
            return announce.ends_with("\"\"\"");
        }));
        EXPECT_TRUE(RunUntil(
            [&] { return (local_ = accept4(local_listener_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0; }));
        EXPECT_TRUE(RunUntil([&] { return tunnel_->state() == PortTunnel::State::Relaying; }));
        return announce;
    }

    int server_listener_ = -1, local_listener_ = -1, server_ = -1, local_ = -1;
    int server_port_ = 0, local_port_ = 0;
    std::unique_ptr<PortTunnel> tunnel_;
    std::optional<PortTunnel::State> ended_;
};

TEST_F(PortTunnelTest, BytesCrossBothWaysInOrderWhileASlowReaderHoldsUpOnlyItsOwnDirection) {
    EXPECT_EQ(Open(), "{\"source_uuid\":\"till-1\",\"type\":1,\"port\":65536}\"\"\"");
    std::string sent(2 << 20, '\0');
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 31 + i / 251);

    // The local side reads nothing for a while: the tunnel holds at most its buffer, and the rest
    // stays with the server's socket.
    size_t offered = 0;
    for (int i = 0; i < 200; ++i) {
        ssize_t put = send(server_, sent.data() + offered, sent.size() - offered, MSG_NOSIGNAL);
        if (put > 0) offered += static_cast<size_t>(put);
        RunScheduler(1, true, Restriction::Unrestricted, "test");
    }
    EXPECT_LT(offered, sent.size());
    // Meanwhile the other direction still flows.
    ASSERT_EQ(send(local_, "reply", 5, MSG_NOSIGNAL), 5);
    std::string back;
    EXPECT_TRUE(RunUntil([&] {
        char bytes[16];
        ssize_t got = recv(server_, bytes, sizeof bytes, 0);
        if (got > 0) back.append(bytes, static_cast<size_t>(got));
        return back.size() >= 5;
    }));
    EXPECT_EQ(back, "reply");

    std::string received;
    EXPECT_TRUE(RunUntil([&] {
        if (offered < sent.size()) {
            ssize_t put = send(server_, sent.data() + offered, sent.size() - offered, MSG_NOSIGNAL);
            if (put > 0) offered += static_cast<size_t>(put);
        }
        char bytes[65536];
        ssize_t got = recv(local_, bytes, sizeof bytes, 0);
        if (got > 0) received.append(bytes, static_cast<size_t>(got));
        return received.size() >= sent.size();
    }));
    EXPECT_TRUE(received == sent);

    // The server hangs up: what was read from it has been delivered, then the local side ends too.
    close(server_);
    server_ = -1;
    EXPECT_TRUE(RunUntil([&] { return ended_.has_value(); }));
    EXPECT_EQ(ended_, PortTunnel::State::Closed);
    char byte;
    EXPECT_EQ(recv(local_, &byte, 1, 0), 0);
}

TEST_F(PortTunnelTest, ALocalPortThatRefusesFailsTheTunnel) {
    close(local_listener_);
    local_listener_ = -1;
    tunnel_ = std::make_unique<PortTunnel>(htonl(INADDR_LOOPBACK), server_port_, 22, local_port_,
                                           String("till-1"), [this](PortTunnel& t) { ended_ = t.state(); });
    ASSERT_TRUE(tunnel_->Start());
    EXPECT_TRUE(RunUntil([&] {
        if (server_ < 0) server_ = accept4(server_listener_, nullptr, nullptr, SOCK_NONBLOCK);
        return ended_.has_value();
    }));
    EXPECT_EQ(ended_, PortTunnel::State::Failed);
}

}  // namespace

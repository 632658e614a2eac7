#include "net/socket/tcp_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <string>

#include "foundation/scheduler/scheduler.h"
#include "net/socket/net_address.h"
#include "net/socket/tcp_server.h"

namespace {

TEST(TcpSocket, ReadChunkOutsideItsRangeMeansTheWholeBuffer) {
    struct Case {
        int size;
        int chunk;
    } cases[] = {{0, 8192}, {-1, 8192}, {9000, 8192}, {8192, 8192}, {1, 1}, {100, 100}};
    for (const Case& c : cases) {
        TcpSocket socket;
        socket.SetReadChunk(c.size);
        EXPECT_EQ(socket.ReadChunk(), c.chunk) << c.size;
    }
}

TEST(TcpSocket, EndOfStreamClosesOnceWithBothHandlersInOrder) {
    TcpServer server;
    ASSERT_TRUE(server.Listen(0));
    std::string events;
    std::string received;
    server.data_handler = [&](TcpSocket&, std::span<const uint8_t> bytes) {
        received.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    server.close_handler = [&](TcpSocket&) { events += "server-close "; };
    server.new_connection_handler = [&](TcpSocket& socket) {
        socket.before_close_handler = [&](TcpSocket& closing) {
            events += closing.IsOpen() ? "before(open) " : "before(closed) ";
        };
    };

    TcpSocket client;
    ASSERT_TRUE(client.Connect(htonl(0x7F000001), server.LocalPort(), true));
    uint8_t hello[] = {'h', 'i'};
    EXPECT_EQ(client.Send(hello).status, TcpSocket::SendStatus::Sent);
    for (int i = 0; i < 50 && received.size() < 2; ++i)
        RunScheduler(10, true, Restriction::Restricted, "test");
    EXPECT_EQ(received, "hi");
    ASSERT_EQ(server.clients().size(), 1u);

    client.Close();
    for (int i = 0; i < 50 && !server.clients().empty(); ++i)
        RunScheduler(10, true, Restriction::Restricted, "test");
    EXPECT_EQ(events, "before(open) server-close ");
    EXPECT_TRUE(server.clients().empty()) << "an accepted socket is freed with its close";
    EXPECT_EQ(client.Send(hello).status, TcpSocket::SendStatus::Closed);
}

TEST(TcpSocket, SendToAResetPeerIsAnErrorNotASignal) {
    // The default action of SIGPIPE would end this test program.
    std::signal(SIGPIPE, SIG_DFL);
    TcpServer server;
    ASSERT_TRUE(server.Listen(0));
    server.new_connection_handler = [](TcpSocket& socket) {
        linger abort{1, 0};
        setsockopt(socket.descriptor(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        socket.Close();
    };
    TcpSocket client;
    ASSERT_TRUE(client.Connect(htonl(0x7F000001), server.LocalPort(), true));
    for (int i = 0; i < 20 && server.clients().empty(); ++i)
        RunScheduler(10, true, Restriction::Restricted, "test");
    RunScheduler(50, false, Restriction::Restricted, "test");
    uint8_t byte = 0;
    TcpSocket::SendStatus status = TcpSocket::SendStatus::Sent;
    for (int i = 0; i < 10 && status == TcpSocket::SendStatus::Sent; ++i)
        status = client.Send({&byte, 1}).status;
    EXPECT_TRUE(status == TcpSocket::SendStatus::Broken || status == TcpSocket::SendStatus::Closed);
}

TEST(NetAddress, DottedTextNeedsNoLookupAndAnUnknownNameResolvesToNothing) {
    auto address = ResolveNetAddress("10.0.0.7");
    ASSERT_TRUE(address);
    const auto* octets = reinterpret_cast<const uint8_t*>(&address->address);
    EXPECT_EQ((std::array<int, 4>{octets[0], octets[1], octets[2], octets[3]}),
              (std::array<int, 4>{10, 0, 0, 7}));
    EXPECT_EQ(address->kind, 1);
    EXPECT_EQ(address->port, 0);
    EXPECT_FALSE(ResolveNetAddress("no-such-host.invalid"));
}

}  // namespace

#include "net/vnc/vnc_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TEST(VncServer, ThePortComesFromTheSettingOrTheTerminalNumber) {
    EXPECT_EQ(VncServerPort(1, 3), 5903);
    EXPECT_EQ(VncServerPort(1024, 1), 5901);
    EXPECT_EQ(VncServerPort(1025, 1), 1025);
    EXPECT_EQ(VncServerPort(15900, 7), 15900);
}

TEST(VncServer, APortInUseLeavesTheServerStoppedAndAFreeOneStartsAndStopsIt) {
    int taken = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
    int port = ntohs(address.sin_port);

    StartVncServer(port);
    EXPECT_FALSE(VncServerRunning());
    close(taken);

    StartVncServer(port);
    EXPECT_TRUE(VncServerRunning());
    EXPECT_EQ(VncViewerCount(), 0);
    StopVncServer();
    EXPECT_FALSE(VncServerRunning());
}

}  // namespace

// A client's journal packet for every terminal reaches the other clients through the master's real
// link only once the master has written it: a terminal that connects and reads the master's files
// in between still gets it, and a packet the master drops reaches nobody.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/journal/journal.h"
#include "data/journal/journal_entry.h"
#include "foundation/containers/chunk_list.h"
#include "foundation/files/file_stream.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "net/files/file_sharing.h"
#include "net/link/network.h"
#include "net/link/wire.h"
#include "net/messages/net_message.h"
#include "support/temp_folder.h"

namespace {

int ConnectTo(int port) {
    int descriptor = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) return -1;
    int on = 1;
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return descriptor;
}

std::string Frame(int16_t source, int16_t destination, const std::string& payload) {
    std::string frame(kFrameHeaderSize, '\0');
    const int32_t length = static_cast<int32_t>(payload.size());
    std::memcpy(frame.data(), &source, 2);
    std::memcpy(frame.data() + 2, &destination, 2);
    std::memcpy(frame.data() + 4, &length, 4);
    return frame + payload;
}

// The packet a client sends for an image of open table 12.
std::string TablePacket(std::string_view image) {
    ChunkList list;
    list.Add(MakeFileEntry(0, FileMode::Write, "temp\\orvt0012.000", image).View());
    list.Add(MakeEndMarker().View());
    return std::string(1, static_cast<char>(NetCode::NetworkTransaction)) +
           std::string(list.Serialize().View());
}

class JournalForwarding : public ::testing::Test {
  protected:
    void SetUp() override {
        getcwd(saved_directory_, sizeof saved_directory_);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        ASSERT_EQ(mkdir("temp", 0755), 0);
        saved_number_ = ThisTerminal.number;
        saved_network_ = ThisTerminal.network;
        ThisTerminal.number = 1;
        ThisTerminal.network = 20000 + getpid() % 20000;
        SetTerminalRecordLookup([](int terminal) -> std::optional<int> {
            if (terminal == 2 || terminal == 3) return 2;
            return std::nullopt;
        });
        RegisterFileSharingHandlers();
        RecoverLostTransactions();
        NetInit(9, 0);
        ASSERT_TRUE(NetworkIsUp());
        for (int terminal : {2, 3}) clients_.push_back(Accepted(terminal));
    }
    void TearDown() override {
        for (int client : clients_) close(client);
        StopNetwork();
        UnregisterFileSharingHandlers();
        Journal::Instance().Reset();
        SetTerminalRecordLookup(nullptr);
        ThisTerminal.number = saved_number_;
        ThisTerminal.network = saved_network_;
        ASSERT_EQ(chdir(saved_directory_), 0);
    }

    // A raw client whose handshake the master took, its bitmap and what followed read.
    int Accepted(int terminal) {
        const int client = ConnectTo(NetworkPort());
        EXPECT_GE(client, 0);
        Handshake hello;
        hello.terminal = terminal;
        hello.network_timeout = 9;
        const String bytes = hello.Encode();
        EXPECT_EQ(send(client, bytes.View().data(), bytes.View().size(), 0), (ssize_t)bytes.View().size());
        for (int i = 0; i < 100 && Received(client).empty(); ++i) Pass(Restriction::Restricted);
        for (int i = 0; i < 10; ++i) Pass(Restriction::Restricted);
        (void)Received(client);
        return client;
    }
    // A scheduler pass of the link, restricted (the master busy with an operation) or not.
    static void Pass(Restriction restriction) { RunScheduler(2, false, restriction, "test"); }
    // Everything waiting on the client's socket.
    static std::string Received(int client) {
        std::string bytes;
        char buffer[65536];
        for (ssize_t got; (got = recv(client, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            bytes.append(buffer, static_cast<size_t>(got));
        return bytes;
    }
    // What the other client gets while the master only runs restricted passes, then once its main
    // loop has handled the packet.
    std::pair<std::string, std::string> SendFromTwo(const std::string& payload) {
        const std::string frame = Frame(2, static_cast<int16_t>(kToOthers), payload);
        EXPECT_EQ(send(clients_[0], frame.data(), frame.size(), 0), (ssize_t)frame.size());
        std::string early;
        for (int i = 0; i < 50; ++i) {
            Pass(Restriction::Restricted);
            early += Received(clients_[1]);
        }
        while (ProcessDeferredMessages(-1)) {
        }
        std::string late;
        for (int i = 0; i < 50; ++i) {
            Pass(Restriction::Restricted);
            late += Received(clients_[1]);
        }
        return {early, late};
    }

    TempFolder folder_;
    char saved_directory_[4096] = {};
    int saved_number_ = 0;
    int saved_network_ = 0;
    std::vector<int> clients_;
};

TEST_F(JournalForwarding, APacketReachesTheOthersOnceTheMasterHasWrittenItAndABadOneNever) {
    const std::string packet = TablePacket("table image");
    const auto [early, late] = SendFromTwo(packet);
    EXPECT_EQ(early, "");
    EXPECT_EQ(late, Frame(2, static_cast<int16_t>(kToOthers), packet));
    FileStream file;
    ASSERT_TRUE(file.Open("temp\\orvt0012.000", FileMode::Read, 0));
    char bytes[32] = {};
    EXPECT_EQ(file.Read(bytes, sizeof bytes), 11);
    EXPECT_STREQ(bytes, "table image");

    const std::string bad = std::string(1, static_cast<char>(NetCode::NetworkTransaction)) + "\x01\x02";
    const auto [bad_early, bad_late] = SendFromTwo(bad);
    EXPECT_EQ(bad_early + bad_late, "");
}

}  // namespace

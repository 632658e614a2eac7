// A message round trip through the master's link (a frame in, dispatched, the answer routed and
// sent) against a bare loopback TCP round trip of the same size, in the same run.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "loopback_socket.h"
#include "net/link/network.h"
#include "net/link/wire.h"
#include "net/socket/net_address.h"

namespace {

// One thread plays both ends: it writes to the peer socket, then runs the scheduler until the
// answer can be read back from it.
void LinkRoundTrip(benchmark::State& state) {
    ThisTerminal.number = 1;
    // Processes running side by side get different numbers unless their pids differ by a multiple
    // of 20000: pid 45123 gives 25123.
    ThisTerminal.network = 20000 + getpid() % 20000;
    // Only terminal 2, the one the hello below names, has a record.
    SetTerminalRecordLookup([](int terminal) -> std::optional<int> {
        if (terminal == 2) return 2;
        return std::nullopt;
    });
    NetInit(9, 0);
    int peer = ConnectLoopback(NetworkPort());
    Handshake hello;
    hello.terminal = 2;
    hello.network_timeout = 9;
    String bytes = hello.Encode();
    send(peer, bytes.View().data(), bytes.View().size(), 0);
    while (WaitReadable(peer, 0) <= 0) RunScheduler(0, false, Restriction::Restricted, "bench");
    uint8_t reply[8 + 130];
    // Taken out before the timed loop, or these 138 bytes would be read there as the first
    // answers.
    ReadExact(peer, reply, sizeof reply);  // the bitmap

    RegisterNetHandler(NetCode::UserMessage, true, [] {
        uint8_t answer[20] = {static_cast<uint8_t>(NetCode::UserMessage)};
        NetworkSendMessage(2, answer);
    });
    // Eight leading bytes carry 2, 1 and 20, low byte first: the peer's number, this terminal's
    // and the payload size. The payload is the code followed by 19 zeros.
    uint8_t request[8 + 20] = {2, 0, 1, 0, 20, 0, 0, 0, static_cast<uint8_t>(NetCode::UserMessage)};
    for (auto _ : state) {
        send(peer, request, sizeof request, 0);
        while (WaitReadable(peer, 0) <= 0) RunScheduler(0, false, Restriction::Restricted, "bench");
        // Taking the whole 28-byte answer leaves the socket empty, so the next wait ends only on a
        // new answer.
        ReadExact(peer, reply, 8 + 20);
    }
    close(peer);
    UnregisterNetHandler(NetCode::UserMessage);
    StopNetwork();
}
BENCHMARK(LinkRoundTrip);

void BareTcpRoundTrip(benchmark::State& state) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the system picks a free one, which getsockname reads back
    // for the client.
    bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local);
    listen(listener, 1);
    socklen_t size = sizeof local;
    getsockname(listener, reinterpret_cast<sockaddr*>(&local), &size);
    // The kernel completes the connection into the listen queue, so connect returns before accept
    // is called and one thread can do both.
    int client = ConnectLoopback(ntohs(local.sin_port));
    int server = accept(listener, nullptr, nullptr);
    int on = 1;
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    uint8_t message[8 + 20] = {};
    for (auto _ : state) {
        send(client, message, sizeof message, 0);
        ReadExact(server, message, sizeof message);
        send(server, message, sizeof message, 0);
        ReadExact(client, message, sizeof message);
    }
    close(client);
    close(server);
    close(listener);
}
BENCHMARK(BareTcpRoundTrip);

}  // namespace

// A lock round trip through the master's link (a client's release and next request in, the release
// handled in the main loop, the grant routed and sent back) against a bare loopback TCP round trip
// of the same frame size, in the same run.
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
#include "net/locks/network_locks.h"
#include "net/messages/net_message.h"
#include "net/socket/net_address.h"

namespace {

constexpr size_t kFrame = 8 + LockMessage::kSize;

// A frame from terminal 2 to the master carrying a lock message.
void LockFrame(uint8_t* frame, NetCode code) {
    const uint8_t header[8] = {2, 0, 1, 0, static_cast<uint8_t>(LockMessage::kSize), 0, 0, 0};
    std::memcpy(frame, header, 8);
    String payload = LockMessage{static_cast<uint8_t>(code), "MESA12", kShortHold}.Encode();
    std::memcpy(frame + 8, payload.Data(), LockMessage::kSize);
}

void LockRoundTrip(benchmark::State& state) {
    ThisTerminal.number = 1;
    ThisTerminal.network = 20000 + getpid() % 20000;
    SetTerminalRecordLookup([](int terminal) -> std::optional<int> {
        if (terminal == 2) return 2;
        return std::nullopt;
    });
    RegisterLockHandlers();
    NetInit(9, 0);
    StartDeferredMessageProcess();
    int peer = ConnectLoopback(NetworkPort());
    Handshake hello;
    hello.terminal = 2;
    hello.network_timeout = 9;
    String bytes = hello.Encode();
    send(peer, bytes.View().data(), bytes.View().size(), 0);
    while (WaitReadable(peer, 0) <= 0) RunScheduler(0, false, Restriction::Restricted, "bench");
    uint8_t bitmap[8 + 130];
    ReadExact(peer, bitmap, sizeof bitmap);

    uint8_t frames[2 * kFrame];
    LockFrame(frames, NetCode::ReleaseLock);
    LockFrame(frames + kFrame, NetCode::RequestLock);
    uint8_t answer[kFrame];
    // The first grant, then release and request again in one write.
    send(peer, frames + kFrame, kFrame, 0);
    while (WaitReadable(peer, 0) <= 0) RunScheduler(0, false, Restriction::Unrestricted, "bench");
    ReadExact(peer, answer, kFrame);
    for (auto _ : state) {
        send(peer, frames, sizeof frames, 0);
        while (WaitReadable(peer, 0) <= 0) RunScheduler(0, false, Restriction::Unrestricted, "bench");
        if (!ReadExact(peer, answer, kFrame) || answer[8] != static_cast<uint8_t>(NetCode::AcceptLock)) {
            state.SkipWithError("no grant");
            break;
        }
    }
    close(peer);
    StopDeferredMessageProcess();
    StopNetwork();
    ResetNetworkLocks();
}
BENCHMARK(LockRoundTrip);

void BareTcpRoundTrip(benchmark::State& state) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local);
    listen(listener, 1);
    socklen_t size = sizeof local;
    getsockname(listener, reinterpret_cast<sockaddr*>(&local), &size);
    int client = ConnectLoopback(ntohs(local.sin_port));
    int server = accept(listener, nullptr, nullptr);
    int on = 1;
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    uint8_t message[2 * kFrame] = {};
    for (auto _ : state) {
        send(client, message, sizeof message, 0);
        ReadExact(server, message, sizeof message);
        send(server, message, kFrame, 0);
        ReadExact(client, message, kFrame);
    }
    close(client);
    close(server);
    close(listener);
}
BENCHMARK(BareTcpRoundTrip);

}  // namespace

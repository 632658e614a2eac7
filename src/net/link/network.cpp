/*
 * Carries messages between one master terminal and its clients over TCP, and finds the master with
 * UDP datagrams. NetInit opens the sockets and registers the processes; received bytes then pass
 * through OnData and ReceiveFrameBytes to RouteMessage, which delivers the message here, queues it
 * on links, or both, and PumpLink sends the queues. When a client's connection breaks, its link
 * can wait in the shared `net` state until a reconnection handshake takes over its queue or a
 * deadline drops the client. A send can close a socket and free its link, so callers must check
 * both before using them again.
 */
#include "net/link/network.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/params/parameters.h"
#include "foundation/core/memory.h"
#include "foundation/core/program_state.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/link/net_link.h"
#include "net/link/wire.h"
#include "net/messages/network_handlers.h"
#include "net/socket/net_address.h"
#include "net/socket/tcp_server.h"
#include "net/socket/tcp_socket.h"
#include "ui/input/key_ring.h"

namespace {

constexpr uint32_t kAddressUnknown = 0xFFFFFFFF;
constexpr size_t kMaxDatagram = 1058;
// How long StopNetwork goes on sending what is queued.
constexpr int64_t kStopFlushMs = 2000;

// One instance serves both roles: a master uses `server` and `waiting`, a client `to_master` and
// `master_link`. An accepted socket owns its NetLink through the raw `user` pointer, which
// OnMasterSocketClosed takes back; a client's `user` points into this struct and must not be
// deleted.
struct NetworkState {
    int datagram = -1;
    uint32_t master_address = kAddressUnknown;      // network order
    std::unique_ptr<TcpServer> server;              // master
    std::unique_ptr<TcpSocket> to_master;           // client
    NetLink master_link;                            // client: the one link, terminal 1
    std::vector<std::unique_ptr<NetLink>> waiting;  // master: links whose client may come back
    std::array<uint8_t, kTerminalBitmapSize> bitmap{};
    bool reconnecting = false;
    // Client: links to the master lost so far.
    uint32_t master_link_losses = 0;
    // Client: the handshake went out but no frame of the master has yet proved that it was taken.
    bool awaiting_acceptance = false;
    // Stays set through repeated losses so that the first deadline is kept; the first whole frame
    // after a handshake clears it.
    bool reconnection_deadline_set = false;
    int64_t reconnection_deadline = 0;
    // Both timeouts are in seconds; with a reconnection_timeout of 0 a lost link is not waited
    // for.
    int network_timeout = 9;
    int reconnection_timeout = 0;
    // While this is false RouteMessage still delivers locally but queues nothing, and a lost
    // client connection starts no reconnection.
    bool up = false;
    bool shutting_down = false;
    // Master: clients' journal packets for the others wait until they are written.
    bool hold_journal_packets = false;
    uint64_t received_bytes = 0;
    uint64_t sent_bytes = 0;

    std::function<std::optional<int>(int)> record_lookup;
    std::function<void(int)> locks_release;
    std::function<void(int)> files_release;
    std::function<std::optional<String>(int)> refresh_builder;
    std::function<void(bool)> traffic_indicator;
    std::function<void()> shutdown_warning;
    std::vector<std::function<void(LinkEvent, int)>> link_hooks;
};

NetworkState net;

bool ReconnectionStep(void*);
bool RoutingStep(void*);
bool TrafficStep(void*);
void NoteTraffic();

bool IsMaster() { return ThisTerminal.IsMaster(); }

void NotifyLink(LinkEvent event, int terminal) {
    for (const auto& hook : net.link_hooks) hook(event, terminal);
}

// Terminal 10 is bit 2 of byte 1, since 10 / 8 is 1 and 10 % 8 is 2, which gives mask 0x04.
// Numbers outside 1 to kLastTerminal are ignored, so they cannot index past the array.
void SetBit(int terminal, bool on) {
    if (terminal < 1 || terminal > kLastTerminal) return;
    uint8_t mask = static_cast<uint8_t>(1u << (terminal % 8));
    if (on)
        net.bitmap[terminal / 8] |= mask;
    else
        net.bitmap[terminal / 8] &= static_cast<uint8_t>(~mask);
}

bool BitSet(const std::array<uint8_t, kTerminalBitmapSize>& bitmap, int terminal) {
    if (terminal < 1 || terminal > kLastTerminal) return false;
    return (bitmap[terminal / 8] >> (terminal % 8)) & 1;
}

String TerminalText(int terminal) {
    if (terminal == 1) return "server";
    return String::Format("terminal %d", terminal);
}

String DestinationText(int destination) {
    if (destination == kToEveryTerminal) return "broadcast";
    if (destination == kToMaster) return "server";
    if (destination == kToOthers) return "all but src";
    return String::Format("terminal %d", destination);
}

void LogMessageEvent(int level, const char* event, const NetMessage& message) {
    Log(LogCategory::Net, level, "%s: from '%s' to '%s', type %s, size %d", event,
        TerminalText(message.source).CStr(), DestinationText(message.destination).CStr(),
        NetMessageDisplayName(message.payload).CStr(), static_cast<int>(message.payload.size()));
}

int64_t TicksFromNow(int64_t seconds) { return GetTicks() + seconds * kTicksPerSecond; }

// ---- Sending -------------------------------------------------------------------------------------

// Sends as much of the link's queue as the connection takes now. When it takes no more the socket
// asks to be told once it is writable again. False when the send broke the connection (it is then
// closed, and a master's socket freed).
bool PumpLink(TcpSocket& socket, NetLink& link) {
    // Each round goes on where the last one stopped: after a partial send Advance returns false,
    // NextMessage keeps the same message and RemainingPieces gives the rest.
    while (link.NextMessage()) {
        iovec pieces[2];
        size_t count = link.RemainingPieces(pieces);
        TcpSocket::SendResult result = socket.Send(std::span<const iovec>(pieces, count));
        if (result.status == TcpSocket::SendStatus::Broken ||
            result.status == TcpSocket::SendStatus::Closed) {
            // On a master the close handler may free the link or move it to `net.waiting`, so
            // neither argument may be touched after this.
            socket.Close();
            return false;
        }
        if (result.status == TcpSocket::SendStatus::WouldBlock || result.bytes == 0) {
            // The handler holds `link` by reference, so the link must live as long as the handler
            // can run. A send that took 0 bytes also waits here instead of looping without
            // progress.
            socket.SetWriteHandler([&link](TcpSocket& writable) { PumpLink(writable, link); });
            return true;
        }
        net.sent_bytes += result.bytes;
        NoteTraffic();
        if (link.Advance(result.bytes)) Log(LogCategory::Net, 2, "sent message");
    }
    socket.SetWriteHandler(nullptr);
    return true;
}

// Messages queued while this is false stay in `master_link`; ReceiveFrameBytes pumps them once the
// first frame after a handshake has arrived.
bool ClientMaySend() {
    return net.to_master && net.to_master->IsOpen() && !net.reconnecting && !net.awaiting_acceptance;
}

void PumpClient() {
    if (ClientMaySend()) PumpLink(*net.to_master, net.master_link);
}

// Accepted sockets, as pointers that are checked again before each use (a send may free one).
std::vector<TcpSocket*> MasterSockets() {
    std::vector<TcpSocket*> sockets;
    if (!net.server) return sockets;
    for (const auto& client : net.server->clients()) sockets.push_back(client.get());
    return sockets;
}

void PumpMaster() {
    for (TcpSocket* socket : MasterSockets()) {
        // An earlier pump in this loop may have freed this socket, so the pointer is looked up in
        // the server's list before it is read.
        if (!net.server->Owns(socket)) continue;
        auto* link = static_cast<NetLink*>(socket->user);
        if (link && link->terminal != -1 && link->HasWork()) PumpLink(*socket, *link);
    }
}

// ---- Bitmap and lost terminals ---------------------------------------------------------------------

void BroadcastBitmap() {
    // The payload is the message code, the subcode 1 and then the bitmap; ReceiveBitmap accepts
    // exactly 2 + kTerminalBitmapSize bytes.
    std::vector<uint8_t> payload{static_cast<uint8_t>(NetCode::NetworkMessage), 1};
    payload.insert(payload.end(), net.bitmap.begin(), net.bitmap.end());
    NetworkSendMessage(kToOthers, payload);
}

void SendBitmapTo(int terminal) {
    std::vector<uint8_t> payload{static_cast<uint8_t>(NetCode::NetworkMessage), 1};
    payload.insert(payload.end(), net.bitmap.begin(), net.bitmap.end());
    NetworkSendMessage(terminal, payload);
}

// Reports the loss by the kind found in the terminal's record: 0 queues an error and asks for
// shutdown, 1 or no record just queues the error, and other kinds pass in silence. The master
// releases the terminal's locks and files whatever the kind. During a shutdown nothing happens,
// the releases included.
void TerminalLost(int terminal, bool report) {
    if (net.shutting_down || ProgramEnding) return;
    if (terminal == 1) {
        String text = Translate("Connection to server was lost.");
        RequestShutdown(text.CStr(), false);
    }
    if (report) {
        std::optional<int> kind = net.record_lookup ? net.record_lookup(terminal) : std::nullopt;
        int tipo = kind.value_or(1);
        String text = String::Format(Translate("Connection with terminal %d lost."), terminal);
        if (tipo == 0) {
            QueueError(ErrorType::Network, text.CStr());
            Log(LogCategory::Net, 1, "%s", text.CStr());
            RequestShutdown(nullptr, false);
        } else if (tipo == 1) {
            QueueError(ErrorType::Network, text.CStr());
        }
    }
    if (IsMaster() && net.locks_release) net.locks_release(terminal);
    if (IsMaster() && net.files_release) net.files_release(terminal);
}

// The bit doubles as a guard: a second call for the same terminal finds it clear and returns, so
// the resources are released once per connection. It is cleared before the broadcast so that
// clients receive the new state.
void DropClient(int terminal) {
    if (!BitSet(net.bitmap, terminal)) return;
    Log(LogCategory::Net, 2, "Drop client %d and release resources", terminal);
    SetBit(terminal, false);
    BroadcastBitmap();
    TerminalLost(terminal, true);
}

void ReceiveBitmap(const NetMessage& message) {
    if (message.source != 1 || message.payload.size() != 2 + kTerminalBitmapSize) {
        Log(LogCategory::Net, 2, "terminal bitmap dropped: from %d, size %zu", message.source,
            message.payload.size());
        return;
    }
    std::array<uint8_t, kTerminalBitmapSize> incoming;
    std::memcpy(incoming.data(), message.payload.data() + 2, kTerminalBitmapSize);
    std::array<uint8_t, kTerminalBitmapSize> previous = net.bitmap;
    // The new map is in place before the comparison, so code run from TerminalLost already sees
    // the terminal as gone. If clients 5 and 6 were set and now only 6 is, TerminalLost runs for
    // 5.
    net.bitmap = incoming;
    for (int terminal = kFirstClientTerminal; terminal <= kLastTerminal; ++terminal) {
        if (BitSet(previous, terminal) && !BitSet(incoming, terminal)) TerminalLost(terminal, true);
    }
}

void DeliverLocally(const NetMessagePtr& message) {
    LogMessageEvent(3, "processing message", *message);
    if (message->code() == NetCode::NetworkMessage && message->payload.size() >= 2 &&
        message->payload[1] == 1) {
        ReceiveBitmap(*message);
        return;
    }
    DeliverNetMessage(message);
}

// ---- Master side ------------------------------------------------------------------------------------

void ApplyKeepAlive(TcpSocket& socket, int link_terminal, int timeout) {
    // Splits the timeout into probes and rounds the interval up: 9 s gives 3 probes 3 s apart
    // after 4 s idle, and 60 s gives 4 probes 15 s apart after 30 s. The floor of 1 keeps a tiny
    // timeout from giving a zero interval or idle time.
    int count = timeout < 30 ? 3 : timeout < 180 ? 4 : 5;
    int interval = std::max(1, (timeout + count - 1) / count);
    int idle = std::max(1, timeout / 2);
    socket.SetKeepAlive(idle, interval, count);
    Log(LogCategory::Net, 2, "Keep alive settings: local %d, remote %d, delay %d, interval %d, count %d",
        ThisTerminal.number, link_terminal, idle, interval, count);
}

void OnNewConnection(TcpSocket& socket) {
    // The link starts with terminal -1, so OnData reads its first bytes as a handshake. The
    // socket's `user` owns it until a close handler deletes it or moves it on. The 9 s keep-alive
    // below holds until the handshake names a timeout.
    socket.user = new NetLink();
    socket.SetBlocking(false);
    socket.SetNoDelay(true);
    ApplyKeepAlive(socket, -1, 9);
}

void SendRefresh(int terminal, int seconds) {
    Log(LogCategory::Net, 4, "preparing refresh for client %d", terminal);
    if (!net.refresh_builder) return;
    std::optional<String> payload = net.refresh_builder(seconds);
    if (!payload) return;
    NetworkSendMessage(terminal,
                       std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(payload->View().data()),
                                                payload->View().size()));
}

TcpSocket* LiveSocketOf(int terminal, const TcpSocket* except) {
    for (TcpSocket* socket : MasterSockets()) {
        auto* link = static_cast<NetLink*>(socket->user);
        if (socket != except && link && link->terminal == terminal) return socket;
    }
    return nullptr;
}

std::vector<std::unique_ptr<NetLink>>::iterator WaitingLinkOf(int terminal) {
    return std::find_if(net.waiting.begin(), net.waiting.end(),
                        [terminal](const auto& link) { return link->terminal == terminal; });
}

// True when the handshake was accepted; a refused one leaves the socket for the caller to close.
bool CheckHandshake(TcpSocket& socket, NetLink& link, const Handshake& handshake) {
    if (handshake.magic != Handshake::kMagic) {
        Log(LogCategory::Net, 3, "bad magic number %08x (should be %08x)", handshake.magic,
            Handshake::kMagic);
        return false;
    }
    if (handshake.version != Handshake::kVersion) {
        Log(LogCategory::Net, 3, "wrong network protocol version %x (should be %x)", handshake.version,
            Handshake::kVersion);
        return false;
    }
    int terminal = handshake.terminal;
    if (terminal < kFirstClientTerminal || terminal > kLastTerminal) {
        Log(LogCategory::Net, 3, "terminal number %d refused", terminal);
        return false;
    }
    TcpSocket* live = LiveSocketOf(terminal, &socket);
    auto waiting = WaitingLinkOf(terminal);
    // Both values come from the client and are clamped: one that asks for 5 and -1 gets 9 and 0.
    int network_timeout = std::max(9, handshake.network_timeout);
    int reconnection_timeout = std::max(0, handshake.reconnection_timeout);

    // A reconnection needs an old link to inherit from. The client may be back before the master
    // has noticed the loss, so a link that still looks live serves as well as a waiting one.
    if (handshake.flags & Handshake::kReconnection) {
        NetLink* source = nullptr;
        if (live) {
            source = static_cast<NetLink*>(live->user);
        } else if (waiting != net.waiting.end()) {
            source = waiting->get();
        } else {
            Log(LogCategory::Net, 3, "reconnection of terminal %d without a link to take over", terminal);
            return false;
        }
        if (live) NotifyLink(LinkEvent::Lost, terminal);
        // TakeOver also sets the old link's terminal to -1. This must come before `live` is closed
        // below: OnMasterSocketClosed then frees the old link and returns, without dropping the
        // client or storing the link as waiting.
        link.TakeOver(*source);
        if (!live) net.waiting.erase(waiting);
        link.terminal = terminal;
        link.network_timeout = network_timeout;
        link.reconnection_timeout = reconnection_timeout;
        if (live) live->Close();
        // Proof of acceptance first, then the tables that changed meanwhile.
        SendBitmapTo(terminal);
        // Asks for twice the time the master would have waited: with timeouts of 9 s and 60 s, 138
        // s.
        SendRefresh(terminal, 2 * (network_timeout + reconnection_timeout));
    } else {
        if (live) {
            Log(LogCategory::Net, 3, "terminal %d is already connected", terminal);
            return false;
        }
        // A client that starts afresh gives up its old session. The waiting link goes with its
        // queue, and DropClient clears the terminal's bit, which would otherwise make the test
        // further down refuse the connection.
        if (waiting != net.waiting.end()) {
            net.waiting.erase(waiting);
            DropClient(terminal);
        }
        if (!net.record_lookup || !net.record_lookup(terminal)) {
            Log(LogCategory::Net, 3, "terminal %d has no record", terminal);
            return false;
        }
        if (BitSet(net.bitmap, terminal)) {
            Log(LogCategory::Net, 3, "terminal %d is already connected", terminal);
            return false;
        }
        // The number is set before the broadcast so that this link is among the receivers. For the
        // client that bitmap is the first frame, and it ends the wait for acceptance.
        link.terminal = terminal;
        link.network_timeout = network_timeout;
        link.reconnection_timeout = reconnection_timeout;
        SetBit(terminal, true);
        BroadcastBitmap();
        NotifyLink(LinkEvent::Joined, terminal);
    }
    ApplyKeepAlive(socket, terminal, network_timeout);
    return true;
}

void OnMasterSocketClosed(TcpSocket& socket) {
    Log(LogCategory::Net, 3, "ServerSockOnClientClose");
    // Takes ownership back from the raw pointer. `user` is then cleared so that loops over the
    // sockets skip this one while the hooks and the broadcast run.
    std::unique_ptr<NetLink> link(static_cast<NetLink*>(socket.user));
    socket.user = nullptr;
    if (!link || link->terminal == -1) return;
    Log(LogCategory::Net, 2, "Connection with client %d has been lost. Waiting reconnection", link->terminal);
    link->ResetFrames();
    NotifyLink(LinkEvent::Lost, link->terminal);
    if (link->reconnection_timeout == 0 || net.shutting_down || !net.up) {
        DropClient(link->terminal);
        return;
    }
    // The master waits longer than the client tries: with 60 s and 9 s it holds the link for 69 s,
    // while the client gives up 60 s after noticing the loss.
    link->deadline_ticks = TicksFromNow(link->reconnection_timeout + link->network_timeout);
    net.waiting.push_back(std::move(link));
    SetProcessPeriod(ReconnectionStep, nullptr, 1000);
}

// ---- Receiving ----------------------------------------------------------------------------------------

// Takes the frame bytes of a chunk; false when the link was closed (and perhaps freed).
bool ReceiveFrameBytes(TcpSocket& socket, NetLink& link, std::span<const uint8_t>& bytes) {
    // Works in two phases told apart by `received`: below kFrameHeaderSize the header is being
    // collected, and at that size `receiving` holds the message being filled. `bytes` moves past
    // what was taken, so the caller's loop can go on with the next frame in the same chunk.
    if (link.received < kFrameHeaderSize) {
        size_t take = std::min(bytes.size(), kFrameHeaderSize - link.received);
        std::memcpy(link.header + link.received, bytes.data(), take);
        link.received += take;
        bytes = bytes.subspan(take);
        if (link.received < kFrameHeaderSize) return true;
        FrameHeader frame =
            FrameHeader::Decode(std::span<const uint8_t, kFrameHeaderSize>(link.header, kFrameHeaderSize));
        // Checked before anything is reserved for the payload. A length of at least 1 also means
        // that a finished message has its code byte.
        if (frame.length < 1 || frame.length > kMaxFrameLength) {
            Log(LogCategory::Net, 1, "frame length %d from terminal %d: link closed", frame.length,
                link.terminal);
            socket.Close();
            return false;
        }
        // Relaying leaves out the sender by the message's source, so on the master that source
        // must be the terminal this link belongs to. A client receives frames from several sources
        // through the master and skips the test.
        if (IsMaster() && frame.source != link.terminal) {
            Log(LogCategory::Net, 1, "frame from terminal %d names source %d: link closed", link.terminal,
                frame.source);
            socket.Close();
            return false;
        }
        link.receiving = std::make_shared<NetMessage>();
        link.receiving->source = frame.source;
        link.receiving->destination = frame.destination;
        link.payload_expected = static_cast<size_t>(frame.length);
        // The buffer grows with what arrives, never ahead of it.
        link.receiving->payload.reserve(std::min(link.payload_expected, size_t{65536}));
    }
    std::vector<uint8_t>& payload = link.receiving->payload;
    // With 100 bytes expected, 60 held and 50 arriving, 40 complete this frame and 10 stay in
    // `bytes` for the next.
    size_t take = std::min(bytes.size(), link.payload_expected - payload.size());
    payload.insert(payload.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    bytes = bytes.subspan(take);
    if (payload.size() < link.payload_expected) return true;

    // The link is made ready for its next header before the message is routed, because routing can
    // run code that closes or frees the link.
    NetMessagePtr message = std::move(link.receiving);
    link.receiving.reset();
    link.received = 0;
    link.payload_expected = 0;
    LogMessageEvent(2, "received message", *message);
    bool resumed = false;
    // Any whole frame shows that the master took the handshake, so sending opens again and the
    // reconnection deadline is cleared. It counts as a resumption if a link had been lost before.
    if (!IsMaster() && net.awaiting_acceptance) {
        net.awaiting_acceptance = false;
        net.reconnection_deadline_set = false;
        resumed = net.master_link_losses > 0;
        Log(LogCategory::Net, 3, "Connected");
    }
    std::weak_ptr<bool> alive = link.alive;
    RouteMessage(message);
    // The requests whose answers may have been lost with the old connection go again.
    if (resumed) NotifyLink(LinkEvent::Resumed, kToMaster);
    if (!IsMaster()) PumpClient();
    // The weak pointer is tested first: it expires with the link, and the socket may have been
    // freed as well.
    return !alive.expired() && socket.IsOpen();
}

void OnData(TcpSocket& socket, std::span<const uint8_t> bytes) {
    auto* link = static_cast<NetLink*>(socket.user);
    if (!link) return;
    Log(LogCategory::Net, 5, "data received from client with code %d", link->terminal);
    LogHexDump(LogCategory::Net, 5, bytes.data(), static_cast<int>(bytes.size()));
    net.received_bytes += bytes.size();
    NoteTraffic();
    while (!bytes.empty()) {
        // Until the master has set a terminal number, bytes belong to the handshake, which may
        // arrive in several chunks. `received` counts them in the same buffer that later holds
        // frame headers, so it goes back to 0 once the handshake is complete.
        if (IsMaster() && link->terminal == -1) {
            size_t take = std::min(bytes.size(), Handshake::kSize - link->received);
            std::memcpy(link->header + link->received, bytes.data(), take);
            link->received += take;
            bytes = bytes.subspan(take);
            if (link->received < Handshake::kSize) return;
            link->received = 0;
            Handshake handshake =
                Handshake::Decode(std::span<const uint8_t, Handshake::kSize>(link->header, Handshake::kSize));
            Log(LogCategory::Net, 3,
                "Processing handshake from terminal %d: net_timeout %d, recon_timeout %d, flags %d",
                handshake.terminal, handshake.network_timeout, handshake.reconnection_timeout,
                static_cast<int>(handshake.flags));
            std::weak_ptr<bool> alive = link->alive;
            if (!CheckHandshake(socket, *link, handshake)) {
                // With -1 the close handler just frees the link and does not drop the terminal,
                // whose number may belong to another connection.
                link->terminal = -1;
                socket.Close();
                return;
            }
            if (alive.expired() || !socket.IsOpen()) return;
            // Sends what the link took over or was given; the loop then reads the rest of the
            // chunk as frames.
            PumpLink(socket, *link);
            if (alive.expired() || !socket.IsOpen()) return;
            continue;
        }
        if (!ReceiveFrameBytes(socket, *link, bytes)) return;
    }
}

// ---- Client side -------------------------------------------------------------------------------------

bool ConnectToMaster(bool blocking) {
    char dotted[16];
    FormatDottedAddress(net.master_address, dotted);
    Log(LogCategory::Net, 2, "Trying to access server at %s, port %d...", dotted, NetworkPort());
    if (!net.to_master->Connect(net.master_address, NetworkPort(), blocking)) return false;
    net.to_master->SetBlocking(false);
    net.to_master->SetNoDelay(true);
    ApplyKeepAlive(*net.to_master, 1, net.network_timeout);
    return true;
}

void SendHandshake(bool reconnection) {
    Log(LogCategory::Net, 3, "Server connected, sending handshake");
    Handshake handshake;
    handshake.terminal = ThisTerminal.number;
    handshake.flags = reconnection ? Handshake::kReconnection : 0;
    handshake.network_timeout = net.network_timeout;
    handshake.reconnection_timeout = net.reconnection_timeout;
    String bytes = handshake.Encode();
    // The socket blocks for this one send so that the handshake goes ahead of the queue;
    // `awaiting_acceptance` then holds queued messages back until a frame arrives.
    net.to_master->SetBlocking(true);
    (void)net.to_master->Send(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.View().data()), bytes.View().size()));
    net.to_master->SetBlocking(false);
    net.awaiting_acceptance = true;
}

void OnClientConnectionLost(TcpSocket&) {
    ++net.master_link_losses;
    net.master_link.ResetFrames();
    net.awaiting_acceptance = false;
    if (!net.up) return;
    if (net.reconnection_timeout == 0) CriticalError("Connection to the server lost.");
    if (net.reconnecting) return;
    net.reconnecting = true;
    // The first deadline holds until the master has taken the link back.
    if (!net.reconnection_deadline_set) {
        net.reconnection_deadline = TicksFromNow(net.reconnection_timeout);
        net.reconnection_deadline_set = true;
    }
    SetProcessPeriod(ReconnectionStep, nullptr, 1000);
}

// ---- Discovery -----------------------------------------------------------------------------------------

void SendDatagram(uint32_t address_host_order, bool broadcast, int port, const String& bytes) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    peer.sin_addr.s_addr = broadcast ? INADDR_BROADCAST : htonl(address_host_order);
    ssize_t result = sendto(net.datagram, bytes.View().data(), bytes.View().size(), MSG_NOSIGNAL,
                            reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    // Saved at once, because the logging below may change errno before it is read.
    int error = errno;
    if (broadcast) {
        Log(LogCategory::Net, 3, "  sendto broadcast:%d  size %d, ret %d", port,
            static_cast<int>(bytes.Length()), static_cast<int>(result));
    } else {
        uint32_t a = address_host_order;
        Log(LogCategory::Net, 3, "  sendto addr %d.%d.%d.%d:%d  size %d, ret %d", (a >> 24) & 255,
            (a >> 16) & 255, (a >> 8) & 255, a & 255, port, static_cast<int>(bytes.Length()),
            static_cast<int>(result));
    }
    if (result < 0) Log(LogCategory::Net, 3, "    error: %s", std::strerror(error));
}

// Takes all waiting datagrams in one pass. The master answers a request (reply 0) at the port it
// came from, and a client stores the sender's address of an answer (reply 1); datagrams that do
// not decode are skipped.
bool DiscoveryStep(void*) {
    bool worked = false;
    for (;;) {
        if (WaitReadable(net.datagram, 0) <= 0) return worked;
        uint8_t buffer[kMaxDatagram];
        sockaddr_in sender{};
        socklen_t size = sizeof sender;
        ssize_t received =
            recvfrom(net.datagram, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &size);
        if (received < 0) return worked;
        worked = true;
        uint32_t from = ntohl(sender.sin_addr.s_addr);
        int port = ntohs(sender.sin_port);
        Log(LogCategory::Net, 3, "  recvfrom addr %d.%d.%d.%d:%d size %d", (from >> 24) & 255,
            (from >> 16) & 255, (from >> 8) & 255, from & 255, port, static_cast<int>(received));
        std::optional<DiscoveryDatagram> datagram =
            DiscoveryDatagram::Decode(std::span<const uint8_t>(buffer, static_cast<size_t>(received)));
        if (!datagram) continue;
        if (IsMaster()) {
            if (datagram->reply == 0) SendDatagram(from, false, port, DiscoveryDatagram{1}.Encode());
        } else if (datagram->reply == 1) {
            uint32_t address = sender.sin_addr.s_addr;
            if (net.master_address != kAddressUnknown && net.master_address != address) {
                String text = String::Format(Translate("There is more than one server on net %d"),
                                             ThisTerminal.network);
                QueueError(ErrorType::Network, text.CStr());
            }
            net.master_address = address;
        }
    }
}

void ClearConsoleLine() {
    std::printf("\r%79c\r", ' ');
    std::fflush(stdout);
}

void FindServerAddr() {
    int64_t last_request = 0;
    // The address is set from outside this loop: DiscoveryStep runs inside RunScheduler and stores
    // it when an answer comes. An address that is already configured ends the search on pass 0
    // without a request.
    for (int pass = 0;; ++pass) {
        if (net.master_address != kAddressUnknown) {
            if (pass > 9) ClearConsoleLine();
            return;
        }
        // Escape gives up the search; another key waiting is taken and ignored.
        if (KeyAvailable() && GetKey().code == kKeyEsc) {
            if (pass > 9) ClearConsoleLine();
            if (net.master_address == kAddressUnknown) CriticalError("No server found.");
            return;
        }
        // The first pass asks at once and later ones after more than a second without an answer,
        // since a datagram may be lost.
        if (pass == 0 || GetTicks() - last_request > kTicksPerSecond) {
            SendDatagram(0, true, NetworkPort(), DiscoveryDatagram{0}.Encode());
            last_request = GetTicks();
        }
        // The prompt appears after ten waits, so a quick answer leaves the console untouched;
        // exits from then on clear the line.
        if (pass == 10) {
            std::printf("Terminal %d, Net %d: %s", ThisTerminal.number, ThisTerminal.network,
                        Translate("Waiting for server to connect (ESC to abort)..."));
            std::fflush(stdout);
        }
        RunScheduler(100, true, Restriction::Restricted, "FindServerAddr");
    }
}

// ---- Processes -------------------------------------------------------------------------------------------

// Whether a link holds messages still to go out.
bool LinksHaveWork() {
    // Counts a client's queue even while it cannot send, unlike QueuesEmpty, so routing keeps its
    // 50 ms period through a reconnection.
    if (!IsMaster()) return net.master_link.HasWork();
    if (!net.server) return false;
    for (const auto& client : net.server->clients()) {
        auto* link = static_cast<NetLink*>(client->user);
        if (link && link->terminal != -1 && link->HasWork()) return true;
    }
    return false;
}

// The routing step runs every 50 ms while a link holds messages, and otherwise only after a pass
// that did work, as every idle process does; sends start when messages are queued.
void TimeRouting() { SetProcessPeriod(RoutingStep, nullptr, LinksHaveWork() ? 50 : 0); }

bool RoutingStep(void*) {
    if (IsMaster())
        PumpMaster();
    else
        PumpClient();
    TimeRouting();
    return false;
}

int64_t traffic_period = 0;

void SetTrafficPeriod(int64_t period) {
    if (traffic_period == period) return;
    traffic_period = period;
    SetProcessPeriod(TrafficStep, nullptr, period);
}

// Bytes moved: the indicator looks every 20 ms until a look finds none.
void NoteTraffic() {
    if (traffic_period == 0) SetTrafficPeriod(20);
}

bool TrafficStep(void*) {
    // While this parameter is set the indicator is not called and the period stays at 1000, so a
    // change of the parameter is noticed at a later look.
    if (GetTerminalParamInt("TILT90", 0) != 0) {
        SetTrafficPeriod(1000);
        return false;
    }
    bool busy = net.received_bytes != 0 || net.sent_bytes != 0;
    if (net.traffic_indicator) net.traffic_indicator(busy);
    net.received_bytes = 0;
    net.sent_bytes = 0;
    // Quiet, the indicator is off and stays so until NoteTraffic.
    SetTrafficPeriod(busy ? 20 : 0);
    return false;
}

void CloseDatagram() {
    if (net.datagram < 0) return;
    // The process goes first, as DiscoveryStep would otherwise run on a closed descriptor. The -1
    // set at the end makes a second call return at once.
    UnregisterProcess(DiscoveryStep, nullptr);
    shutdown(net.datagram, SHUT_RDWR);
    close(net.datagram);
    net.datagram = -1;
}

// Tells StopNetwork whether waiting longer can help. A client that may not send counts as empty,
// because its queue cannot move, and links in `net.waiting` are not looked at.
bool QueuesEmpty() {
    if (IsMaster()) {
        if (!net.server) return true;
        for (const auto& client : net.server->clients()) {
            auto* link = static_cast<NetLink*>(client->user);
            if (link && link->terminal != -1 && link->HasWork()) return false;
        }
        return true;
    }
    return !ClientMaySend() || !net.master_link.HasWork();
}

// The master drops waiting clients whose deadline has passed. A client moves one step per pass:
// with a closed socket it starts connecting, while connecting it waits, and once connected it
// sends the handshake. With nothing left to reconnect the period goes to 0, and the next loss sets
// it again.
bool ReconnectionStep(void*) {
    Log(LogCategory::Net, 3, "ProcessReconnectionTask");
    if (IsMaster() && !net.waiting.empty()) {
        for (auto it = net.waiting.begin(); it != net.waiting.end();) {
            NetLink& link = **it;
            if (link.terminal != -1 && GetTicks() < link.deadline_ticks) {
                ++it;
                continue;
            }
            // Copied out because the erase destroys the link. The erase comes before DropClient so
            // that the new bitmap is not queued for the client that ran out of time.
            int terminal = link.terminal;
            it = net.waiting.erase(it);
            if (terminal != -1) {
                Log(LogCategory::Net, 2, "Timeout waiting client %d reconnection", terminal);
                DropClient(terminal);
            }
        }
        return true;
    }
    if (!IsMaster() && net.reconnecting) {
        if (GetTicks() >= net.reconnection_deadline) CriticalError("Connection to the server lost.");
        if (!net.to_master->IsOpen()) {
            (void)ConnectToMaster(false);
        } else if (!net.to_master->IsConnecting()) {
            // Cleared before the handshake, so that a loss from here on starts a new round, still
            // under the first deadline.
            net.reconnecting = false;
            SendHandshake(true);
        }
        return true;
    }
    SetProcessPeriod(ReconnectionStep, nullptr, 0);
    return false;
}

}  // namespace

int NetworkPort() { return kNetBasePort + ThisTerminal.network; }

bool NetworkIsUp() { return net.up; }

uint32_t MasterLinkLosses() { return net.master_link_losses; }

bool NetworkSendQueuesEmpty() { return !net.up || QueuesEmpty(); }

bool SetMasterAddress(std::string_view dotted) {
    std::string text(dotted);
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
    net.master_address = address.s_addr;
    return true;
}

bool TerminalConnected(int terminal) { return BitSet(net.bitmap, terminal); }

// From here on a lost client is dropped at once instead of being waited for, and TerminalLost
// neither reports it nor releases its locks and files.
void SetNetworkShuttingDown() { net.shutting_down = true; }

void SetTerminalRecordLookup(std::function<std::optional<int>(int)> lookup) {
    net.record_lookup = std::move(lookup);
}
void SetTerminalLocksRelease(std::function<void(int)> release) { net.locks_release = std::move(release); }
void SetTerminalFilesRelease(std::function<void(int)> release) { net.files_release = std::move(release); }
void SetClientRefreshBuilder(std::function<std::optional<String>(int)> builder) {
    net.refresh_builder = std::move(builder);
}
void SetShutdownWarningHook(std::function<void()> hook) { net.shutdown_warning = std::move(hook); }
void ReleaseTerminalLocks(int terminal) {
    if (net.locks_release) net.locks_release(terminal);
}
void RunShutdownWarningHook() {
    if (net.shutdown_warning) net.shutdown_warning();
}
void AddLinkEventHook(std::function<void(LinkEvent, int)> hook) { net.link_hooks.push_back(std::move(hook)); }
void SetTrafficIndicator(std::function<void(bool)> indicator) {
    net.traffic_indicator = std::move(indicator);
}

namespace {

// Master: queues the message on the link of every client its destination takes (a terminal, or all
// but the sender), the links waiting for a reconnection included, and sends what goes out now.
void EnqueueOnClientLinks(const NetMessagePtr& message) {
    const int destination = message->destination;
    // A positive destination matches one terminal. Other destinations take all links but the
    // sender's, which for kToEveryTerminal has already delivered the message to itself.
    auto wanted = [&](int terminal) {
        if (terminal == -1) return false;
        return destination > 0 ? terminal == destination : terminal != message->source;
    };
    // Waiting links come first: PumpLink below may break a connection and move its link into
    // `net.waiting`, where a later pass over that list would queue the same message a second time.
    for (const auto& link : net.waiting)
        if (wanted(link->terminal)) link->Enqueue(message);
    for (TcpSocket* socket : MasterSockets()) {
        if (!net.server->Owns(socket)) continue;
        auto* link = static_cast<NetLink*>(socket->user);
        if (!link || !wanted(link->terminal)) continue;
        link->Enqueue(message);
        PumpLink(*socket, *link);
    }
}

}  // namespace

// Decides on local delivery and on relaying. If terminal 3 sends to kToOthers, it queues the
// message for the master without delivering it; the master delivers it and queues it on the links
// of all clients but 3; terminal 5 delivers it and stops there, since a client sends on just the
// messages of its own source.
void RouteMessage(const NetMessagePtr& message) {
    int me = ThisTerminal.number;
    int destination = message->destination;
    int source = message->source;
    if (destination == me) {
        DeliverLocally(message);
        return;
    }
    if (destination == kToEveryTerminal || (destination == kToOthers && source != me))
        DeliverLocally(message);
    if (!net.up) return;
    if (IsMaster()) {
        // A held broadcast has already been delivered here and reaches the other clients through
        // ForwardToOthers. The master's own packets are not held.
        if (source != me && net.hold_journal_packets && message->code() == NetCode::NetworkTransaction)
            return;
        EnqueueOnClientLinks(message);
        TimeRouting();
        return;
    }
    if (source == me && net.to_master) {
        net.master_link.Enqueue(message);
        PumpClient();
        TimeRouting();
    }
}

void HoldJournalPacketsUntilWritten(bool on) { net.hold_journal_packets = on; }

void ForwardToOthers(const NetMessagePtr& message) {
    if (!IsMaster() || !net.up || message->source == ThisTerminal.number) return;
    if (message->destination != kToOthers && message->destination != kToEveryTerminal) return;
    EnqueueOnClientLinks(message);
    TimeRouting();
}

void SetMasterListening(bool on) {
    if (!IsMaster() || !net.server) return;
    if (!on) {
        net.server->StopListening();
        return;
    }
    if (!net.server->Listen(NetworkPort())) {
        Log(LogCategory::Net, 1, "unable to listen on port %d", NetworkPort());
        QueueError(ErrorType::Network, Translate("unable to start network"));
    }
}

void NetInit(int network_timeout, int reconnection_timeout) {
    // With the network disabled `up` stays false, so messages are delivered locally and nothing is
    // sent.
    if (ProgramSettings.GetInt("DisableNet") != 0) return;
    net.network_timeout = network_timeout;
    net.reconnection_timeout = reconnection_timeout;
    net.datagram = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (net.datagram < 0) CriticalError("unable to start network");
    int on = 1;
    // Without SO_BROADCAST the system refuses a client's discovery request to the broadcast
    // address.
    setsockopt(net.datagram, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    if (IsMaster()) {
        // The master binds the known port that requests are sent to, on all interfaces. A client
        // stays unbound: the system picks its port at the first send, and the master answers to
        // that port.
        setsockopt(net.datagram, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(static_cast<uint16_t>(NetworkPort()));
        if (bind(net.datagram, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            CriticalError("unable to start network");
    }
    IgnoreBrokenPipeSignal();
    Log(LogCategory::Net, 2, "Initializing Network: terminal %d, net number %d", ThisTerminal.number,
        ThisTerminal.network);
    // Registered before the client searches, because FindServerAddr depends on this process to
    // receive the answers; kRunsWhenRestricted lets it run under the restricted scheduling used
    // there.
    RegisterProcess("Network low-level receive", DiscoveryStep, nullptr, kRunsWhenRestricted);
    SetProcessHandle(DiscoveryStep, nullptr, net.datagram);
    net.up = true;
    SetNetMessageRouter(RouteMessage);

    if (IsMaster()) {
        SetBit(1, true);
        net.server = std::make_unique<TcpServer>();
        net.server->new_connection_handler = OnNewConnection;
        net.server->data_handler = OnData;
        net.server->close_handler = OnMasterSocketClosed;
        SetMasterListening(true);
    } else {
        if (!ThisTerminal.server_address.IsEmpty() && net.master_address == kAddressUnknown &&
            !SetMasterAddress(ThisTerminal.server_address.View()))
            Log(LogCategory::Net, 1, "server address '%s' is not an IPv4 address",
                ThisTerminal.server_address.CStr());
        FindServerAddr();
        net.master_link = NetLink();
        net.master_link.terminal = 1;
        net.to_master = std::make_unique<TcpSocket>();
        net.to_master->data_handler = OnData;
        net.to_master->closed_handler = OnClientConnectionLost;
        net.to_master->user = &net.master_link;
        // A lost connection before the first handshake is retried here, not by the reconnection task.
        net.up = false;
        while (!ConnectToMaster(true)) RunScheduler(500, false, Restriction::Restricted, "NetInit");
        net.up = true;
        SendHandshake(false);
        net.reconnecting = false;
        Log(LogCategory::Net, 3, "Connected");
    }
    RegisterProcess("Network routing", RoutingStep, nullptr, kRunsWhenRestricted | kIdleProcess);
    SetProcessPeriod(RoutingStep, nullptr, 50);
    RegisterProcess("Network traffic indicator update", TrafficStep, nullptr, kRunsWhenRestricted);
    // Set to 0 first so that SetTrafficPeriod sees a difference and passes 1000 on, even if an
    // earlier run left the same value.
    traffic_period = 0;
    SetTrafficPeriod(1000);
    RegisterProcess("Network reconnection task", ReconnectionStep, nullptr, kRunsWhenRestricted);
}

void StartNetwork() {
    int network_timeout = std::max(9, ProgramSettings.GetInt("NetTimeout"));
    int reconnection_timeout = std::max(0, ProgramSettings.GetInt("ReconnectTimeout"));
    NetInit(network_timeout, reconnection_timeout);
    StartNetworkExchange();
}

void StopNetwork() {
    if (net.up && !IsMaster()) {
        uint8_t goodbye[2] = {static_cast<uint8_t>(NetCode::ClientTerminated),
                              static_cast<uint8_t>(ThisTerminal.number)};
        NetworkSendMessage(kToMaster, goodbye);
    }
    if (net.up && IsMaster()) {
        // Sales and journal packets that arrived during the last wait are still to be booked.
        (void)ProcessDeferredMessages(static_cast<int>(NetCode::RegistaMesa));
        (void)ProcessDeferredMessages(static_cast<int>(NetCode::NetworkTransaction));
    }
    // Gives queued messages, a client's goodbye included, up to kStopFlushMs to leave; a client
    // that may not send does not wait.
    int64_t start = MonotonicMillis();
    while (net.up && !QueuesEmpty() && !TimeoutExpired(start, kStopFlushMs))
        RunScheduler(20, true, Restriction::Restricted, "StopNetwork");
    StopNetworkExchange();
    StopDeferredMessageProcess();
    bool was_up = net.up;
    net.up = false;
    SetNetMessageRouter(nullptr);
    if (was_up)
        Log(LogCategory::Net, 2, "Closing Network: terminal %d, net number %d", ThisTerminal.number,
            ThisTerminal.network);
    UnregisterProcess(RoutingStep, nullptr);
    UnregisterProcess(TrafficStep, nullptr);
    UnregisterProcess(ReconnectionStep, nullptr);
    if (net.server) {
        // Closing the sockets now must not broadcast, drop clients or keep links for a
        // reconnection, so the handler is replaced by one that just frees the link.
        net.server->close_handler = [](TcpSocket& socket) {
            delete static_cast<NetLink*>(socket.user);
            socket.user = nullptr;
        };
        net.server->Close();
        net.server.reset();
    }
    net.waiting.clear();
    if (net.to_master) {
        // Removed first so that this intended close is not handled as a lost connection.
        net.to_master->closed_handler = nullptr;
        net.to_master->Close();
        net.to_master.reset();
    }
    // The fresh link brings a new `alive`, so a weak pointer held by a ReceiveFrameBytes that is
    // still running expires.
    net.master_link = NetLink();
    CloseDatagram();
    net.bitmap.fill(0);
    net.reconnecting = false;
    net.awaiting_acceptance = false;
    net.reconnection_deadline_set = false;
    net.master_address = kAddressUnknown;
}

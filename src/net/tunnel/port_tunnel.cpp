#include "net/tunnel/port_tunnel.h"

#include <arpa/inet.h>

#include <cstring>

#include "foundation/json/json_value.h"
#include "foundation/log/log.h"

namespace {

constexpr LogCategory kLog = LogCategory::TunnelClient;
constexpr char kTerminator[] = "\"\"\"";
constexpr uint32_t kLoopback = 0x7F000001;

}  // namespace

PortTunnel::PortTunnel(uint32_t server_address, int server_port, int requested_port, int local_port,
                       const String& source_uuid, ClosedCallback closed)
    : server_address_(server_address),
      server_port_(server_port),
      requested_port_(requested_port),
      local_port_(local_port),
      source_uuid_(source_uuid),
      closed_(std::move(closed)) {
    server_.data_handler = [this](TcpSocket&, std::span<const uint8_t> bytes) {
        OnBytes(server_, local_, to_local_, bytes);
    };
    local_.data_handler = [this](TcpSocket&, std::span<const uint8_t> bytes) {
        OnBytes(local_, server_, to_server_, bytes);
    };
    server_.closed_handler = [this](TcpSocket& socket) { OnClosed(socket); };
    local_.closed_handler = [this](TcpSocket& socket) { OnClosed(socket); };
}

PortTunnel::~PortTunnel() {
    server_.closed_handler = nullptr;
    local_.closed_handler = nullptr;
}

bool PortTunnel::Start() {
    state_ = State::ConnectingServer;
    if (!server_.Connect(server_address_, server_port_, false)) {
        Finish(State::Failed);
        return false;
    }
    // Nothing is read from the server before both ends are there.
    server_.EnableRead(false);
    server_.SetWriteHandler([this](TcpSocket&) { OnServerWritable(); });
    return true;
}

void PortTunnel::OnServerWritable() {
    switch (state_) {
        case State::ConnectingServer: {
            state_ = State::Announcing;
            JsonMember members[] = {{"source_uuid", JsonValue(source_uuid_)},
                                    {"type", JsonValue(1)},
                                    {"port", JsonValue(requested_port_)}};
            announce_ = JsonValue::Object(members).ToText();
            announce_.Append(kTerminator);
            announce_sent_ = 0;
            SendAnnounce();
            return;
        }
        case State::Announcing:
            SendAnnounce();
            return;
        case State::Relaying:
        case State::Draining:
            if (!Flush(local_, server_, to_server_)) {
                Finish(State::Failed);
                return;
            }
            if (state_ == State::Draining) Drain();
            return;
        default:
            server_.SetWriteHandler(nullptr);
            return;
    }
}

void PortTunnel::SendAnnounce() {
    // The announce is a short JSON text; nothing longer is kept for a slow server.
    if (announce_.Length() > kBufferSize) {
        Finish(State::Failed);
        return;
    }
    auto rest = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(announce_.Data()) + announce_sent_,
                                         static_cast<size_t>(announce_.Length() - announce_sent_));
    TcpSocket::SendResult result = server_.Send(rest);
    if (result.status == TcpSocket::SendStatus::WouldBlock) return;
    if (result.status != TcpSocket::SendStatus::Sent) {
        Finish(State::Failed);
        return;
    }
    announce_sent_ += static_cast<int>(result.bytes);
    if (announce_sent_ < announce_.Length()) return;
    server_.SetWriteHandler(nullptr);
    ConnectLocal();
}

void PortTunnel::ConnectLocal() {
    state_ = State::ConnectingLocal;
    // Setting and clearing the option pushes the announce out now rather than with the first data.
    (void)server_.SetNoDelay(true);
    (void)server_.SetNoDelay(false);
    if (!local_.Connect(htonl(kLoopback), local_port_, false)) {
        Finish(State::Failed);
        return;
    }
    local_.EnableRead(false);
    local_.SetWriteHandler([this](TcpSocket&) { OnLocalWritable(); });
}

void PortTunnel::OnLocalWritable() {
    switch (state_) {
        case State::ConnectingLocal:
            StartRelaying();
            return;
        case State::Relaying:
        case State::Draining:
            if (!Flush(server_, local_, to_local_)) {
                Finish(State::Failed);
                return;
            }
            if (state_ == State::Draining) Drain();
            return;
        default:
            local_.SetWriteHandler(nullptr);
            return;
    }
}

void PortTunnel::StartRelaying() {
    state_ = State::Relaying;
    local_.SetWriteHandler(nullptr);
    for (TcpSocket* socket : {&server_, &local_}) {
        socket->SetReadChunk(kBufferSize);
        socket->EnableRead(true);
    }
}

void PortTunnel::OnBytes(TcpSocket& from, TcpSocket& to, Direction& direction,
                         std::span<const uint8_t> bytes) {
    if (state_ != State::Relaying) return;
    // Reads never ask for more than the free room, so this only guards the bound.
    size_t room = static_cast<size_t>(kBufferSize - direction.fill);
    if (bytes.size() > room) {
        Finish(State::Failed);
        return;
    }
    std::memcpy(direction.bytes.data() + direction.fill, bytes.data(), bytes.size());
    direction.fill += static_cast<int>(bytes.size());
    if (!Flush(from, to, direction)) Finish(State::Failed);
}

bool PortTunnel::Flush(TcpSocket& source, TcpSocket& destination, Direction& direction) {
    while (direction.fill > 0) {
        TcpSocket::SendResult result = destination.Send(
            std::span<const uint8_t>(direction.bytes.data(), static_cast<size_t>(direction.fill)));
        if (result.status == TcpSocket::SendStatus::WouldBlock) break;
        if (result.status != TcpSocket::SendStatus::Sent) return false;
        int sent = static_cast<int>(result.bytes);
        std::memmove(direction.bytes.data(), direction.bytes.data() + sent,
                     static_cast<size_t>(direction.fill - sent));
        direction.fill -= sent;
    }
    bool waiting = direction.fill > 0;
    if (waiting && !destination.IsConnecting()) {
        if (&destination == &server_)
            destination.SetWriteHandler([this](TcpSocket&) { OnServerWritable(); });
        else
            destination.SetWriteHandler([this](TcpSocket&) { OnLocalWritable(); });
    } else if (!waiting) {
        destination.SetWriteHandler(nullptr);
    }
    if (state_ == State::Relaying) {
        int room = kBufferSize - direction.fill;
        if (room > 0) source.SetReadChunk(room);
        source.EnableRead(room > 0);
    }
    return true;
}

void PortTunnel::OnClosed(TcpSocket& which) {
    switch (state_) {
        case State::ConnectingServer:
        case State::Announcing:
        case State::ConnectingLocal:
            Finish(State::Failed);
            return;
        case State::Relaying: {
            // What was waiting for the side that went away can no longer be delivered; the other
            // side still gets what was read from the closed one.
            state_ = State::Draining;
            TcpSocket& other = &which == &server_ ? local_ : server_;
            (&which == &server_ ? to_server_ : to_local_).fill = 0;
            other.EnableRead(false);
            Drain();
            return;
        }
        case State::Draining:
            Finish(State::Closed);
            return;
        default:
            return;
    }
}

void PortTunnel::Drain() {
    if (local_.IsOpen() && to_local_.fill > 0 && !Flush(server_, local_, to_local_)) {
        Finish(State::Failed);
        return;
    }
    if (server_.IsOpen() && to_server_.fill > 0 && !Flush(local_, server_, to_server_)) {
        Finish(State::Failed);
        return;
    }
    bool local_done = !local_.IsOpen() || to_local_.fill == 0;
    bool server_done = !server_.IsOpen() || to_server_.fill == 0;
    if (local_done && server_done) Finish(State::Closed);
}

void PortTunnel::Finish(State state) {
    if (state_ == State::Closed || state_ == State::Failed) return;
    state_ = state;
    server_.closed_handler = nullptr;
    local_.closed_handler = nullptr;
    server_.Close();
    local_.Close();
    // Last: the callback may free this tunnel.
    if (closed_) {
        ClosedCallback callback = closed_;
        callback(*this);
    }
}

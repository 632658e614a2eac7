#include "net/websocket/websocket_server.h"

#include <algorithm>

#include "foundation/crypto/hash.h"
#include "foundation/log/log.h"
#include "net/tls/ssl_socket.h"

namespace {

constexpr const char* kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

enum Opcode : uint8_t { kContinuation = 0, kText = 1, kBinary = 2, kClose = 8, kPing = 9, kPong = 10 };

std::vector<std::unique_ptr<WebSocketRegistration>>& Registrations() {
    static std::vector<std::unique_ptr<WebSocketRegistration>> registrations;
    return registrations;
}

std::vector<String> SplitTrimmed(std::string_view text) {
    std::vector<String> parts;
    while (!text.empty()) {
        size_t comma = text.find(',');
        String part(text.substr(0, comma));
        part.Trim();
        if (!part.IsEmpty()) parts.push_back(part);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return parts;
}

// Answers a refused upgrade and closes the socket once the answer has left.
void RefuseUpgrade(SslSocket& socket, const char* answer) {
    socket.data_handler = nullptr;
    socket.queue_empty_handler = [](SslSocket& drained) {
        drained.queue_empty_handler = nullptr;
        drained.Close();
    };
    socket.closed_handler = [](SslSocket&) {};
    socket.Send(String(answer));
}

}  // namespace

WebSocketHandshake WebSocketHandshake::FromRequest(const HttpMessage& request) {
    WebSocketHandshake handshake;
    String version = request.Field("Sec-WebSocket-Version");
    if (!version.IsEmpty()) handshake.version = std::atoi(version.Data());
    handshake.host = request.Field("HOST");
    handshake.target = request.Uri();
    handshake.key = request.Field("Sec-WebSocket-Key");
    handshake.origin = request.Field("Origin");
    handshake.cookie = request.Field("Cookie");
    handshake.subprotocols = SplitTrimmed(request.Field("Sec-WebSocket-Protocol").View());
    return handshake;
}

String WebSocketAcceptKey(std::string_view client_key) {
    String text(client_key);
    text += kAcceptGuid;
    auto digest = Sha1Of(text.View());
    return String::FromBytes(digest.data(), static_cast<int>(digest.size())).Base64Encode();
}

String WriteWebSocketFrame(const WebSocketFrame& frame) {
    String out;
    out.AppendChar(static_cast<char>((frame.fin ? 0x80 : 0) | (frame.rsv1 ? 0x40 : 0) |
                                     (frame.rsv2 ? 0x20 : 0) | (frame.rsv3 ? 0x10 : 0) |
                                     (frame.opcode & 0x0F)));
    uint64_t length = static_cast<uint64_t>(frame.payload.Length());
    char mask_bit = frame.masked ? static_cast<char>(0x80) : 0;
    if (length < 126) {
        out.AppendChar(static_cast<char>(mask_bit | length));
    } else if (length <= 0xFFFF) {
        out.AppendChar(static_cast<char>(mask_bit | 126));
        out.AppendChar(static_cast<char>(length >> 8));
        out.AppendChar(static_cast<char>(length & 0xFF));
    } else {
        out.AppendChar(static_cast<char>(mask_bit | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.AppendChar(static_cast<char>((length >> shift) & 0xFF));
    }
    if (frame.masked) out.AppendBytes(frame.mask, 4);
    out += frame.payload;
    return out;
}

void RegisterWebSocketPath(const String& path, const char* subprotocols,
                           std::function<void(WebSocketConnection&)> connect) {
    UnregisterWebSocketPath(path);
    auto registration = std::make_unique<WebSocketRegistration>();
    registration->path = path;
    if (subprotocols) registration->subprotocols = SplitTrimmed(subprotocols);
    registration->connect = std::move(connect);
    auto& list = Registrations();
    auto at =
        std::find_if(list.begin(), list.end(), [&](const auto& r) { return r->path.View() > path.View(); });
    list.insert(at, std::move(registration));
}

void UnregisterWebSocketPath(const String& path) {
    std::erase_if(Registrations(), [&](const auto& r) { return r->path == path; });
}

void WebSocketUpgrade(SslSocket& socket, const HttpMessage& request) {
    WebSocketHandshake handshake = WebSocketHandshake::FromRequest(request);
    auto& list = Registrations();
    auto found =
        std::find_if(list.begin(), list.end(), [&](const auto& r) { return r->path == handshake.target; });
    if (found == list.end()) {
        RefuseUpgrade(socket, "HTTP/1.1 404 Not found\r\n\r\n");
        return;
    }
    if (handshake.version < 8 || handshake.version > 13) {
        RefuseUpgrade(socket, "HTTP/1.1 426 Upgrade Required\r\nSec-WebSocket-Version: 8, 13\r\n\r\n");
        return;
    }
    WebSocketRegistration& registration = **found;
    // The socket owns the connection from here on; it is freed when the socket closes.
    WebSocketConnection* connection =
        handshake.version == 8 ? new WebSocketConnection(socket) : new WebSocketConnection13(socket);
    socket.tcp().SetBlocking(false);
    socket.tcp().SetCork(true);
    socket.tcp().SetNoDelay(false);
    socket.user = connection;
    socket.data_handler = [connection](SslSocket&, std::span<const uint8_t> bytes) {
        connection->OnData(bytes);
    };
    socket.queue_empty_handler = nullptr;
    socket.closed_handler = [connection](SslSocket& closed) {
        closed.closed_handler = [](SslSocket&) {};
        closed.data_handler = nullptr;
        closed.queue_empty_handler = nullptr;
        closed.user = nullptr;
        if (connection->close_handler) connection->close_handler(*connection);
        delete connection;
    };
    connection->Accept(handshake, registration);
    if (registration.connect) registration.connect(*connection);
}

void WebSocketConnection::Accept(const WebSocketHandshake& handshake,
                                 const WebSocketRegistration& registration) {
    for (const String& wanted : handshake.subprotocols)
        if (std::find(registration.subprotocols.begin(), registration.subprotocols.end(), wanted) !=
            registration.subprotocols.end())
            subprotocol_ = wanted;
    String reply("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n");
    reply.AppendFormat("Sec-WebSocket-Accept: %s\r\n", WebSocketAcceptKey(handshake.key.View()).Data());
    if (!subprotocol_.IsEmpty()) reply.AppendFormat("Sec-WebSocket-Protocol: %s\r\n", subprotocol_.Data());
    reply += "\r\n";
    socket_->Send(reply);
}

void WebSocketConnection::Queue(uint8_t opcode, const String& payload, bool at_front) {
    WebSocketFrame frame;
    frame.opcode = opcode;
    frame.payload = payload;
    if (at_front)
        send_queue_.push_front(std::move(frame));
    else
        send_queue_.push_back(std::move(frame));
}

void WebSocketConnection::SendText(const String& bytes) {
    Queue(kText, bytes);
    Flush();
}

void WebSocketConnection::SendBinary(const String& bytes) {
    Queue(kBinary, bytes);
    Flush();
}

void WebSocketConnection::Flush() {
    if (sending_) return;
    sending_ = true;
    OnWritable();
}

void WebSocketConnection::OnWritable() {
    if (!send_queue_.empty()) {
        WebSocketFrame frame = std::move(send_queue_.front());
        send_queue_.pop_front();
        socket_->queue_empty_handler = [this](SslSocket&) { OnWritable(); };
        socket_->Send(WriteWebSocketFrame(frame));
        return;
    }
    // Drained means the socket's own queue too: what was written past the frames (the handshake
    // answer) must leave before the owner produces more.
    if (socket_->HasPending()) {
        socket_->queue_empty_handler = [this](SslSocket&) { OnWritable(); };
        return;
    }
    socket_->queue_empty_handler = nullptr;
    sending_ = false;
    // Pushes out what the cork holds back.
    socket_->tcp().SetNoDelay(true);
    socket_->tcp().SetNoDelay(false);
    if (!close_sent_ && drained_handler) drained_handler(*this);
}

void WebSocketConnection::Close(WebSocketClose code) { Close(static_cast<uint16_t>(code)); }

void WebSocketConnection::Close(uint16_t code) {
    if (close_sent_) {
        socket_->Close();
        return;
    }
    String payload;
    if (code != 0) {
        payload.AppendChar(static_cast<char>(code >> 8));
        payload.AppendChar(static_cast<char>(code & 0xFF));
    }
    Queue(kClose, payload);
    close_sent_ = true;
    Flush();
}

uint16_t WebSocketConnection::ReadFrames(std::span<const uint8_t> bytes) {
    for (size_t at = 0; at < bytes.size();) {
        uint8_t byte = bytes[at];
        switch (read_state_) {
            case ReadState::Start:
                frame_ = WebSocketFrame();
                frame_.fin = byte & 0x80;
                frame_.rsv1 = byte & 0x40;
                frame_.rsv2 = byte & 0x20;
                frame_.rsv3 = byte & 0x10;
                frame_.opcode = byte & 0x0F;
                read_state_ = ReadState::Length;
                ++at;
                break;
            case ReadState::Length:
                frame_.masked = byte & 0x80;
                length_ = byte & 0x7F;
                length_bytes_ = length_ == 126 ? 2 : length_ == 127 ? 8 : 0;
                if (length_bytes_) length_ = 0;
                mask_bytes_ = 0;
                read_state_ = length_bytes_ ? ReadState::ExtendedLength : ReadState::Mask;
                ++at;
                break;
            case ReadState::ExtendedLength:
                // The top bit of a 64-bit length is not part of it.
                length_ = (length_ << 8) | (length_bytes_ == 8 ? byte & 0x7F : byte);
                ++at;
                if (--length_bytes_ == 0) read_state_ = ReadState::Mask;
                break;
            case ReadState::Mask:
                if (length_ > kWebSocketMaxMessage) return static_cast<uint16_t>(WebSocketClose::TooBig);
                if (frame_.masked && mask_bytes_ < 4) {
                    frame_.mask[mask_bytes_++] = byte;
                    ++at;
                    break;
                }
                read_state_ = ReadState::Payload;
                break;
            case ReadState::Payload: {
                size_t missing = static_cast<size_t>(length_) - static_cast<size_t>(frame_.payload.Length());
                size_t take = std::min(missing, bytes.size() - at);
                frame_.payload.AppendBytes(bytes.data() + at, static_cast<int>(take));
                at += take;
                break;
            }
        }
        // A frame is complete once its payload is; an empty payload needs no byte of its own.
        if ((read_state_ == ReadState::Mask && (!frame_.masked || mask_bytes_ == 4) && length_ == 0) ||
            (read_state_ == ReadState::Payload &&
             static_cast<uint64_t>(frame_.payload.Length()) == length_)) {
            if (length_ > kWebSocketMaxMessage) return static_cast<uint16_t>(WebSocketClose::TooBig);
            completed_.push_back(std::move(frame_));
            frame_ = WebSocketFrame();
            read_state_ = ReadState::Start;
        }
    }
    return 0;
}

void WebSocketConnection::OnData(std::span<const uint8_t> bytes) {
    if (uint16_t error = ReadFrames(bytes)) {
        completed_.clear();
        Close(error);
        return;
    }
    std::vector<std::pair<int, String>> messages;
    while (!completed_.empty()) {
        WebSocketFrame frame = std::move(completed_.front());
        completed_.pop_front();
        if (!frame.masked) {
            completed_.clear();
            Close(WebSocketClose::ProtocolError);
            return;
        }
        String payload = frame.payload;
        for (int i = 0; i < payload.Length(); ++i)
            payload.Buffer()[i] ^= static_cast<char>(frame.mask[i % 4]);
        switch (frame.opcode) {
            case kText:
            case kBinary:
            case kContinuation:
                if ((frame.opcode == kContinuation) == (message_type_ == 0)) {
                    completed_.clear();
                    Close(WebSocketClose::ProtocolError);
                    return;
                }
                if (frame.opcode != kContinuation) message_type_ = frame.opcode;
                if (static_cast<size_t>(message_.Length()) + payload.Length() > kWebSocketMaxMessage) {
                    completed_.clear();
                    Close(WebSocketClose::TooBig);
                    return;
                }
                message_ += payload;
                if (frame.fin) {
                    // A text message carries one terminating zero byte in its length.
                    if (message_type_ == kText) message_.AppendChar('\0');
                    messages.emplace_back(message_type_, message_);
                    message_ = String();
                    message_type_ = 0;
                }
                break;
            case kClose:
                Close(WebSocketClose::Normal);
                return;
            case kPing:
                Queue(kPong, payload, true);
                Flush();
                break;
            default:
                break;
        }
    }
    for (auto& [type, message] : messages) {
        auto& handler = type == kText ? text_handler : binary_handler;
        if (handler) handler(*this, message);
    }
}

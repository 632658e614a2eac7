#pragma once
// The server side of WebSocket (protocol versions 8 to 13) for the HTTP server's upgraded sockets.
// Services register a path with the subprotocols they speak and a callback that receives each new
// connection. A connection belongs to its socket and is freed when the socket closes; a frame or a
// message above kWebSocketMaxMessage closes it with 1009.
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "foundation/text/string.h"
#include "net/http/http_message.h"

class SslSocket;

inline constexpr size_t kWebSocketMaxMessage = 1 << 20;

enum class WebSocketClose : uint16_t {
    Normal = 1000,
    GoingAway = 1001,
    ProtocolError = 1002,
    TooBig = 1009,
};

struct WebSocketHandshake {
    int version = 8;
    String host;
    String target;
    String key;
    String origin;
    String cookie;
    std::vector<String> subprotocols;

    static WebSocketHandshake FromRequest(const HttpMessage& request);
};

class WebSocketConnection;

struct WebSocketRegistration {
    String path;
    std::vector<String> subprotocols;
    std::function<void(WebSocketConnection&)> connect;
};

struct WebSocketFrame {
    bool fin = true;
    bool rsv1 = false, rsv2 = false, rsv3 = false;
    uint8_t opcode = 0;
    bool masked = false;
    uint8_t mask[4] = {};
    String payload;
};

// The bytes of a frame as this server writes it (never masked unless the frame says so).
String WriteWebSocketFrame(const WebSocketFrame& frame);
// The Sec-WebSocket-Accept value of a client key.
String WebSocketAcceptKey(std::string_view client_key);

class WebSocketConnection {
  public:
    explicit WebSocketConnection(SslSocket& socket) : socket_(&socket) {}
    virtual ~WebSocketConnection() = default;
    WebSocketConnection(const WebSocketConnection&) = delete;
    WebSocketConnection& operator=(const WebSocketConnection&) = delete;

    void SendText(const String& bytes);
    void SendBinary(const String& bytes);
    void CloseGoingAway() { Close(WebSocketClose::GoingAway); }
    void Flush();
    virtual int ProtocolVersion() const { return 8; }
    const String& Subprotocol() const { return subprotocol_; }
    // Writes the handshake reply and picks the subprotocol (the last requested one the path knows).
    void Accept(const WebSocketHandshake& handshake, const WebSocketRegistration& registration);
    void OnData(std::span<const uint8_t> bytes);
    void OnWritable();
    // Sends a close frame with the code; once one was sent, closes the socket.
    void Close(WebSocketClose code);
    void Close(uint16_t code);

    void* user = nullptr;
    std::function<void(WebSocketConnection&, const String&)> text_handler;
    std::function<void(WebSocketConnection&, const String&)> binary_handler;
    std::function<void(WebSocketConnection&)> close_handler;
    std::function<void(WebSocketConnection&)> drained_handler;

  private:
    // Reads frames from bytes; 0 or the close code of an error.
    uint16_t ReadFrames(std::span<const uint8_t> bytes);
    void Queue(uint8_t opcode, const String& payload, bool at_front = false);

    enum class ReadState : uint8_t { Start, Length, ExtendedLength, Mask, Payload };
    ReadState read_state_ = ReadState::Start;
    int length_bytes_ = 0;
    uint64_t length_ = 0;
    int mask_bytes_ = 0;
    WebSocketFrame frame_;
    std::deque<WebSocketFrame> completed_;
    std::deque<WebSocketFrame> send_queue_;
    int message_type_ = 0;  // 0 none, 1 text, 2 binary
    String message_;
    SslSocket* socket_;
    bool sending_ = false;
    bool close_sent_ = false;
    String subprotocol_;
};

class WebSocketConnection13 : public WebSocketConnection {
  public:
    using WebSocketConnection::WebSocketConnection;
    int ProtocolVersion() const override { return 13; }
};

void RegisterWebSocketPath(const String& path, const char* subprotocols,
                           std::function<void(WebSocketConnection&)> connect);
void UnregisterWebSocketPath(const String& path);
// Takes over an authenticated socket that asked to upgrade: answers the handshake (404 for a path
// nobody registered, 426 for a version outside 8..13, sent before the socket closes).
void WebSocketUpgrade(SslSocket& socket, const HttpMessage& request);

#pragma once
// Runs one HTTP/1.1 request at a time on the scheduler thread: resolves the host, takes a kept-alive
// socket from the pool or connects one (TLS for "secure"), writes the request, reads the reply and
// hands it, or a failure coded 901..913 with "error-string", to the reply handler exactly once.
// Drops while connecting, writing or reading are retried twice. Nothing here blocks.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"
#include "net/http/http_reply_parser.h"
#include "net/tls/ssl_socket.h"

struct ResolveAnswer;

// Called with the reply header ("HTTP-code", "HTTP", the header lines, ...), the content and the
// data given at the start. With partial updates it is also called for every piece of content as it
// arrives, and the last call carries no content.
using HttpReplyHandler = std::function<void(const XmlNode& header, const String& content, void* data)>;

class HttpClientConnection {
  public:
    enum class State : uint8_t {
        Start = 0,
        Resolving = 1,
        Connect = 2,
        Connecting = 3,
        Unused = 4,
        Send = 5,
        Waiting = 6,
        Complete = 7,
        Deliver = 8,
        Finished = 9,
        InvalidAddress = 10,
        InvalidQuery = 11,
        LookupTimeout = 12,
        LookupError = 13,
        DroppedConnecting = 14,
        DroppedWriting = 15,
        DroppedReading = 16,
        BadHeader = 17,
        ConnectionFailed = 18,
        ServerCertificate = 19,
        ClientCertificate = 20,
        CertificateNotYetValid = 21,
        CertificateExpired = 22,
    };

    // A persistent connection belongs to its request, which deletes it; any other deletes itself
    // once its request is finished.
    explicit HttpClientConnection(bool persistent);
    virtual ~HttpClientConnection();
    HttpClientConnection(const HttpClientConnection&) = delete;
    HttpClientConnection& operator=(const HttpClientConnection&) = delete;

    // Starts the request of description ("host", "uri", "port", "secure", "_Request-Action",
    // "partial_updates", "verify_peer_certificate", "cache_id" and the request headers) with body.
    // Whatever the connection was doing is abandoned without a reply. Without a connection a
    // self-deleting one is made.
    static void Start(HttpClientConnection* connection, const XmlNode& description, const String& body,
                      HttpReplyHandler handler, void* data);
    // Cancels a lookup and closes the socket (not pooled); no reply follows.
    void Close();
    // For the owner that goes away: closes, and the connection deletes itself once unwound.
    void Abandon();

    // The request text of the current description and body.
    String WriteRequest() const;

    State state() const { return state_; }
    int retries() const { return retries_; }
    const XmlNode& description() const { return description_; }

  private:
    class Frame;
    void Run();
    void Release();
    void Fail(int code, const char* text);
    void StepConnect();
    void StepDeliver();
    void OnResolved(const ResolveAnswer& answer);
    void OnBytes(std::span<const uint8_t> bytes);
    void OnClosed(SslSocket& socket);
    void DropSocket();
    bool HeaderIsSafe() const;
    static void SocketConnected(SslSocket& socket);
    static void SocketData(SslSocket& socket, std::span<const uint8_t> bytes);
    static void SocketClosed(SslSocket& socket);

    State state_ = State::Finished;
    std::unique_ptr<SslSocket> socket_;
    HttpReplyHandler handler_;
    void* data_ = nullptr;
    int busy_ = 0;
    int retries_ = 0;
    bool persistent_;
    bool partial_ = false;
    // Changes whenever the request is replaced or closed, so that code returning from a handler
    // can tell that the request it served is gone.
    uint32_t serial_ = 0;
    String request_text_;
    XmlNode description_;
    String body_;
    uint32_t address_ = 0;
    HttpReplyParser parser_;
    String content_;
};

// Client certificates offered to servers: the last added rule that matches the host and port.
void AddHttpClientCertificate(ClientCertRule rule);
void ClearHttpClientCertificates();

// Idle kept-alive sockets, for tests and log lines.
size_t HttpPooledSocketCount();
// Closes every idle socket of the pool.
void CloseHttpSocketPool();

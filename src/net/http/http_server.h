#pragma once
// The built-in HTTP/1.1 server: a plain listener (unless "DisableHTTP" is set) and, with
// "HTTPS_active", a TLS one. Every request but OPTIONS must carry the Basic credentials of the
// settings "HTTP_username" and "HTTP_password" (without both, every such request is refused);
// requests are routed by target to the rows that modules add, else to the static files below the
// document root. Replies are queued per connection and written by a scheduler process, one per
// pass, so that a slow peer never holds up another.
#include <deque>
#include <functional>
#include <memory>

#include "foundation/text/string.h"
#include "net/http/http_message.h"

class SslSocket;

// A request body announced above this is refused (400) before anything is kept of it.
inline constexpr int64_t kHttpMaxBody = 64LL << 20;
// The bodies that all connections together are receiving or holding; a request whose body would
// take them above this is refused (503) before any of it is read. A body is read only once its
// header carries the server's credentials (else 401 at once).
inline constexpr int64_t kHttpBufferedBodies = 96LL << 20;
// A request's header must be complete this long after its connection opened or its previous
// answer was sent (so an idle kept-alive connection closes then), and its body this long after the
// header; a connection that is slower is dropped.
inline constexpr int64_t kHttpHeaderTimeoutMs = 10000;
inline constexpr int64_t kHttpBodyTimeoutMs = 60000;
// A kept-alive connection serves at most this many requests; the last reply says it closes.
inline constexpr int kHttpKeepAliveRequests = 100;
// The server holds at most this many connections, and never more than half the process's
// descriptor limit less 32: the rest stays for the till's own files and links. One peer address
// holds at most a quarter of them. A connection above either bound drops the connection of that
// group that has waited longest for its request (idle or slow); when every one is being answered
// the new connection is dropped.
inline constexpr int kHttpMaxConnections = 512;
// The bound of connections under the descriptor limit.
int HttpConnectionBound(int64_t descriptor_limit);
// A request header, request line included, fits this buffer with room for its terminating byte.
inline constexpr int kHttpHeaderBuffer = 8192;

struct HttpServerSettings {
    bool enabled = true;
    int http_port = 8080;
    bool https_active = false;
    int https_port = 8090;
    String certificate_file;  // PKCS#12 bundle of the HTTPS server
    String certificate_password;
    String client_ca_file;  // authority of the clients' certificates; empty: none asked
    String document_root = "www";
    String default_document = "index.html";
    bool compression_off = false;
    String user_name;
    String password;
    String realm = "Orvanto";
    bool credentials_incomplete = true;

    // The settings of the program's settings file, over the defaults above.
    static HttpServerSettings FromProgramSettings();
};

enum class HttpConnectionState : uint8_t {
    ReadingHeader = 0,
    ReadingBody = 1,
    RequestComplete = 2,
    Closing = 3,  // the peer has gone or is going
    Answering = 4,
};

// One accepted connection. It belongs to the server until it is closed or handed over; a handler
// that hands it over (WebSocket) owns the socket from then on and never touches the connection.
class HttpConnection {
  public:
    explicit HttpConnection(SslSocket* socket) : socket_(socket) {}
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    SslSocket* socket() const { return socket_; }
    HttpConnectionState state() const { return state_; }
    bool IsGone() const { return gone_; }
    // Takes the socket away from the connection, which is then freed without closing it.
    SslSocket* HandOver();

  private:
    friend class HttpServerCore;
    friend void HttpQueueReply(HttpConnection&, std::unique_ptr<HttpMessage>);
    friend void HttpSendNow(HttpConnection&);
    HttpConnectionState state_ = HttpConnectionState::ReadingHeader;
    String header_buffer_;
    HttpMessage request_;
    SslSocket* socket_;
    std::deque<std::unique_ptr<HttpMessage>> replies_;
    int64_t body_length_ = 0;
    bool close_when_done_ = false;
    bool streaming_ = false;  // a streamed reply is being produced
    bool gone_ = false;
    bool deferred_ = false;  // the request waits to be answered from an ordinary pass
    String held_input_;      // what arrived after a deferred request, read once it is answered
    uint32_t peer_address_ = 0;
    int64_t waiting_since_ms_ = 0;  // start of the wait for the header, the body, or a slow reader
    int64_t body_reserved_ = 0;     // this request's share of kHttpBufferedBodies
    int answered_ = 0;              // requests answered on this connection
    bool authorized_ = false;       // the request being read or answered carries the credentials
};

// What a route handler tells the router.
struct HttpResult {
    static constexpr int kLater = -1000000;
    static constexpr int kQueued = -1000001;
    static constexpr int kDeclined = -1000002;
    int value = 0;
    static HttpResult Done() { return {0}; }
    // The handler has taken the connection over; nothing more is done with it or the reply.
    static HttpResult TakenOver() { return {-1}; }
    // Answer with the standard error page of that status instead of the reply.
    static HttpResult Error(int status) { return {-status}; }
    // Route the same request again later, from an ordinary scheduler pass (never inside the wait of
    // another operation) with no transaction open; what the peer sends meanwhile waits its turn.
    static HttpResult Later() { return {kLater}; }
    // The handler has queued its replies itself (HttpQueueReply); they are sent as they stand.
    static HttpResult Queued() { return {kQueued}; }
    // Not this row's request after all: it is served from the document root.
    static HttpResult Declined() { return {kDeclined}; }
    bool IsDone() const { return value >= 0; }
    bool IsQueued() const { return value == kQueued; }
    bool IsDeclined() const { return value == kDeclined; }
    bool IsLater() const { return value == kLater; }
    bool IsTakenOver() const { return value == -1; }
    int ErrorStatus() const { return -value; }
};

using HttpHandler = std::function<HttpResult(HttpConnection&, HttpMessage& request, HttpMessage& reply)>;

// Where a route's row stands among the others; the first row whose test matches serves a request.
enum class HttpRouteOrder : uint8_t {
    Rpc = 0,
    JsonRpc,
    Json,
    Internal,
    SafTDownload,
    SafTPages,
    DocArchives,
    WalletCallback,
    CelupayCallback,
    CelupayValidate,
    QpsCallback,
    StoreExchange,
};

enum class HttpRouteTest : uint8_t {
    PrefixAnyCase,
    EqualsAnyCase,
    Prefix,
    Equals,
    // "/RPC" in any case followed by at most one more character.
    RpcVariant,
};

struct HttpRoute {
    HttpRouteOrder order;
    HttpRouteTest test;
    String target;
    HttpHandler handler;
};

// Adds the row (replacing one of the same order); RemoveHttpRoute takes it out again.
void AddHttpRoute(HttpRoute route);
void RemoveHttpRoute(HttpRouteOrder order);

void StartHttpServer();
void StopHttpServer();
int GetHttpServerPort(bool secure);
bool HttpServerRunning(bool secure);
// Connections the server holds: open, or closed and waiting to be freed on the next pass.
size_t HttpConnectionCount();

// Reply helpers.
void HttpSetStatus(HttpMessage& reply, int code);
void HttpSetContentType(HttpMessage& reply, std::string_view type);
void HttpSetContentTypeFor(HttpMessage& reply, std::string_view file_name);
void HttpSetNoCache(HttpMessage& reply);
void HttpSetContentLength(HttpMessage& reply);
// Compresses a text or BMP body (gzip, else zlib) when that makes it fit the usual bound. A body
// that fits in one packet with its header goes as it is: compressing it would save no packet.
inline constexpr int kHttpUncompressedBodyBytes = 1200;
void HttpCompressReply(HttpMessage& reply, bool deflate);
// The content type of a file name by the text after its first '.'.
String HttpContentTypeFor(std::string_view file_name);
// The target as the log shows it: the value of every query parameter masked ("/a?k=***&flag").
String HttpMaskedTarget(std::string_view target);

// True while the server routes a request again that a handler put off with HttpResult::Later: the
// pass is an ordinary one and no transaction is open. A request that arrives on another connection
// meanwhile (inside a wait of the first) gets false.
bool HttpAnsweringLater();

// Queues the reply (the connection owns it from now on) with its challenge as "WWW-Authenticate".
void HttpQueueReply(HttpConnection& connection, std::unique_ptr<HttpMessage> reply);
// Sends what it can now and keeps a 10 ms process for the rest.
void HttpSendNow(HttpConnection& connection);
// Queues and sends the standard error page of the status.
void HttpErrorReply(HttpConnection& connection, int code, const String& authenticate);

// True when a request's target may name a file below the document root: it begins with '/', holds
// no '\\', '@', control byte or ".." segment, and the whole path fits the file layer's length.
[[nodiscard]] bool HttpTargetIsSafe(std::string_view target, std::string_view document_root);

// The settings the running server uses.
const HttpServerSettings& CurrentHttpSettings();

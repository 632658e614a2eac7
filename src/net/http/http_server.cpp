/*
 * Runs the HTTP and HTTPS sides of the built-in server on one state object, HttpServerCore, driven
 * by socket handlers and scheduler processes. Input goes from OnData through Parse and ParseHeader
 * to Route, which picks a handler or StaticFile; HttpQueueReply puts the reply into the
 * connection's queue and SendPass writes it out. A connection ends through CloseOrDefer, Drop or
 * HandOver, which call Retire, and its object lives on until ReapStep, so that callers further up
 * the stack can still test whether it is gone. Start loads the settings that all of this relies
 * on.
 */
#include "net/http/http_server.h"

#include <openssl/crypto.h>
#include <strings.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "data/exchange/doc_archives.h"
#include "data/journal/journal.h"
#include "foundation/codecs/compression.h"
#include "foundation/crypto/hash.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_stream.h"
#include "foundation/files/path.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/clocks.h"
#include "net/http/service_key.h"
#include "net/panel/remote_panel.h"
#include "net/tls/ssl_server.h"
#include "net/websocket/websocket_server.h"

namespace {

// The file layer cuts longer paths, so a longer one could name another file.
constexpr int kMaxFilePath = 127;
// Bound, in bytes, on what the log shows of one reply, head and body together.
constexpr int kLoggedOutput = 512;

// A time-out is noticed at the next check, so a connection may outlive its limit by about this
// much.
constexpr int64_t kTimeoutCheckMs = 1000;

// The request fields whose values the log shows; the values of every other field are masked, since
// a client's own fields may carry its secrets (Authorization, Cookie and X-ServiceAuthorization
// are among them).
constexpr const char* kLoggedFields[] = {"Host",
                                         "User-Agent",
                                         "Accept",
                                         "Accept-Encoding",
                                         "Accept-Language",
                                         "Connection",
                                         "Keep-Alive",
                                         "Content-Length",
                                         "Content-Type",
                                         "Media-Type",
                                         "Origin",
                                         "Upgrade",
                                         "Cache-Control",
                                         "Pragma",
                                         "Sec-WebSocket-Version",
                                         "Sec-WebSocket-Protocol",
                                         "Sec-WebSocket-Extensions",
                                         "Transfer-Encoding"};

// The sizes are compared first, so strncasecmp never reads past the shorter text and neither view
// needs a NUL byte at its end.
bool EqualsAnyCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool StartsWithAnyCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

namespace {
// Declared ahead because Authorized calls it before the unnamed namespace that defines it.
bool CredentialsMatchDigest(const String& given, const DigestBytes<20>& expected);
}  // namespace

// The server's state and the steps of its connections; one instance for the process.
class HttpServerCore {
  public:
    // Never destroyed: its sockets unregister scheduler processes, and the scheduler may be gone
    // by the time static objects are.
    static HttpServerCore& Instance() {
        static HttpServerCore* core = new HttpServerCore;
        return *core;
    }

    void Start();
    void Stop();

    void OnNewConnection(SslSocket& socket);
    void OnData(SslSocket& socket, std::span<const uint8_t> bytes);
    void OnPeerClosed(SslSocket& socket);

    // True when the connection is to be closed after this input.
    bool Parse(HttpConnection& connection, std::span<const uint8_t> bytes);
    bool ParseHeader(HttpConnection& connection);
    bool Route(HttpConnection& connection);
    // After a request was answered: true when the connection is to be closed, else the next
    // request is read (next: whether any is left to read).
    bool AfterAnswer(HttpConnection& connection, bool& next);
    void AnswerLater(HttpConnection& connection);
    void CloseOrDefer(HttpConnection& connection);
    bool SendPass(HttpConnection& connection);
    HttpResult StaticFile(HttpMessage& request, HttpMessage& reply);
    void Finish(HttpConnection& connection, std::unique_ptr<HttpMessage> reply);
    void Retire(HttpConnection& connection);

    static bool SendStep(void* context);
    static bool ReapStep(void* context);
    static bool LaterStep(void* context);
    static bool TimeoutStep(void* context);

    // Closes the connection at once, with whatever it still had to send.
    void Drop(HttpConnection& connection, const char* why);
    // Makes room for a new connection under the bounds; false when the new one must go instead.
    bool MakeRoom(HttpConnection& fresh);
    bool Authorized(const HttpMessage& request) const;
    // Authorized for the connection's request; once it has passed, the request is not checked again
    // when it is routed a second time.
    bool RequestAuthorized(HttpConnection& connection) const;
    // Whether the reply to the request being answered leaves the connection open.
    bool KeepsAlive(const HttpConnection& connection) const;
    void ReleaseBody(HttpConnection& connection);

    // Filled by Start; until then the struct's defaults stand, and the public getters return
    // those.
    HttpServerSettings settings;
    // The digest of the "Authorization" text that the login gives, made once at the start.
    DigestBytes<20> expected_credentials{};
    SslServer http;
    SslServer https;
    bool http_running = false;
    bool https_running = false;
    // Keeps LaterStep from running inside itself: the handler it calls may run a nested scheduler
    // loop that reaches the step again.
    bool answering_later = false;
    // The connection whose put-off request is being answered, and the one whose request a handler
    // is working on now: a request that arrives while the first waits is put off in turn.
    const HttpConnection* answering = nullptr;
    const HttpConnection* routing = nullptr;
    // Held by pointer so that a connection keeps its address when the vector grows or its entry
    // moves to retired; the socket's user field and the send process both refer to that address.
    std::vector<std::unique_ptr<HttpConnection>> connections;
    // Connections that have ended but may still be in use further up the stack; ReapStep frees
    // them.
    std::vector<std::unique_ptr<HttpConnection>> retired;
    // Sorted by order, which AddHttpRoute maintains; Route takes the first match, so the order
    // decides between overlapping targets.
    std::vector<HttpRoute> routes;
    int64_t buffered_bodies = 0;  // sum of the connections' body_reserved_
    int connection_bound = kHttpMaxConnections;
};

int HttpConnectionBound(int64_t descriptor_limit) {
    // Half of the descriptors less 32, kept between 4 and kHttpMaxConnections. A limit of 1024
    // gives 1024 / 2 - 32 = 480 before the upper bound applies; a limit of 64 gives 0, which is
    // raised to 4.
    return static_cast<int>(std::clamp<int64_t>(descriptor_limit / 2 - 32, 4, kHttpMaxConnections));
}

HttpServerSettings HttpServerSettings::FromProgramSettings() {
    HttpServerSettings s;
    const IniFile& ini = ProgramSettings;
    // A setting that is absent leaves the struct's default in place. The server is enabled unless
    // "DisableHTTP" is present and not 0.
    s.enabled = !(ini.Has("DisableHTTP") && ini.GetInt("DisableHTTP") != 0);
    if (ini.Has("HTTP_port")) s.http_port = ini.GetInt("HTTP_port");
    if (ini.Has("HTTPS_active")) s.https_active = ini.GetInt("HTTPS_active") != 0;
    if (ini.Has("HTTPS_port")) s.https_port = ini.GetInt("HTTPS_port");
    if (ini.Has("HTTPS_certificate")) s.certificate_file = ini.GetText("HTTPS_certificate");
    if (ini.Has("HTTPS_certificate_password"))
        s.certificate_password = ini.GetText("HTTPS_certificate_password");
    if (ini.Has("HTTPS_client_CA")) s.client_ca_file = ini.GetText("HTTPS_client_CA");
    if (ini.Has("HTTP_DocumentRoot")) s.document_root = ini.GetText("HTTP_DocumentRoot");
    if (ini.Has("HTTP_DefaultDocument")) s.default_document = ini.GetText("HTTP_DefaultDocument");
    // Compression is on unless the setting is present and 0.
    s.compression_off = ini.Has("HTTP_Compression") && ini.GetInt("HTTP_Compression") == 0;
    // One missing entry is enough: Authorized then refuses whatever credentials a request carries.
    s.credentials_incomplete = !ini.Has("HTTP_username") || !ini.Has("HTTP_password");
    if (ini.Has("HTTP_username")) s.user_name = ini.GetText("HTTP_username");
    if (ini.Has("HTTP_password")) s.password = ini.GetText("HTTP_password");
    return s;
}

HttpConnection::~HttpConnection() = default;

SslSocket* HttpConnection::HandOver() {
    // Cuts the link between socket and connection in both directions before retiring, so that
    // later events of the socket find no connection here. The caller gets the socket still open
    // and has to look after it; null means that the peer had already gone.
    SslSocket* socket = socket_;
    if (socket) socket->user = nullptr;
    socket_ = nullptr;
    HttpServerCore::Instance().Retire(*this);
    return socket;
}

// ---------------------------------------------------------------- start and stop

namespace {

// "/doc_archives/rebuild?start_date=...&end_date=...&missing_only=...": rebuilds the day archives.
HttpResult RebuildArchivesRoute(HttpConnection&, HttpMessage& request, HttpMessage& reply) {
    String target = request.Uri();
    int question = target.Find("?");
    // The query's pairs go into a tree for lookup by name. A pair without "=" is left out, and
    // names and values are taken as written, without URL decoding.
    XmlNode parameters(String("parameters"));
    std::string_view query = question < 0 ? std::string_view() : target.View().substr(question + 1);
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        size_t equals = pair.find('=');
        if (equals != std::string_view::npos)
            (void)parameters.AddText(String(pair.substr(0, equals)), String(pair.substr(equals + 1)).Data());
        // After the last pair there is no "&", and the empty view ends the loop.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    std::optional<String> start = parameters.GetText("start_date");
    std::optional<String> end = parameters.GetText("end_date");
    std::optional<String> missing = parameters.GetText("missing_only");
    // All three parameters have to be named in the query, or nothing is rebuilt and the answer is
    // 400.
    if (!start || !end || !missing) return HttpResult::Error(400);
    // A value that does not start with "false", in any case, counts as true, and so does an empty
    // one.
    bool only_missing = !StartsWithAnyCase(missing->View(), "false");
    RebuildDocumentArchives(ParseDateDashed(start->IsEmpty() ? "2015-01-01" : start->View()),
                            ParseDateDashed(end->IsEmpty() ? "2014-12-31" : end->View()), only_missing,
                            String("files\\export"), true);
    HttpSetStatus(reply, 200);
    HttpSetNoCache(reply);
    return HttpResult::Done();
}

}  // namespace

void HttpServerCore::Start() {
    // A second call while either server runs does nothing.
    if (http_running || https_running) return;
    // AddHttpRoute replaces a route of the same order, so a start after a stop leaves one such
    // route in the table.
    AddHttpRoute({HttpRouteOrder::DocArchives, HttpRouteTest::Prefix, String("/doc_archives/rebuild?"),
                  RebuildArchivesRoute});
    settings = HttpServerSettings::FromProgramSettings();
    rlimit descriptors{};
    // A limit that cannot be read, or is infinite, counts as 1024 descriptors.
    connection_bound = HttpConnectionBound(getrlimit(RLIMIT_NOFILE, &descriptors) == 0 &&
                                                   descriptors.rlim_cur != RLIM_INFINITY
                                               ? static_cast<int64_t>(descriptors.rlim_cur)
                                               : 1024);
    RegisterProcess("HTTP request time-outs", TimeoutStep, this, kRunsWhenRestricted);
    SetProcessPeriod(TimeoutStep, this, kTimeoutCheckMs);
    // The digest covers the whole field value. For user "a" and password "b" the text is "Basic "
    // and the Base64 form of "a:b", thus "Basic YTpi"; a request has to send exactly that text to
    // match.
    expected_credentials =
        Sha1Of((String("Basic ") +
                String::Format("%s:%s", settings.user_name.Data(), settings.password.Data()).Base64Encode())
                   .View());
    // Both servers share these handlers; the socket's user field tells which connection an event
    // belongs to.
    auto install = [this](SslServer& server) {
        server.new_connection_handler = [this](SslSocket& socket) { OnNewConnection(socket); };
        server.data_handler = [this](SslSocket& socket, std::span<const uint8_t> bytes) {
            OnData(socket, bytes);
        };
        server.close_handler = [this](SslSocket& socket) { OnPeerClosed(socket); };
    };
    if (settings.enabled) {
        // A port in use is logged and does not return, so the HTTPS side below still gets its
        // chance.
        if (http.Listen(settings.http_port, false) != SslServer::ListenResult::Listening) {
            Log(LogCategory::Http, 1, "Error starting HTTP server: port %d already in use",
                settings.http_port);
        } else {
            install(http);
            Log(LogCategory::Http, 1, "Orvanto integrated HTTP server started");
            http_running = true;
        }
    }
    if (!settings.https_active) return;
    if (settings.certificate_file.IsEmpty()) {
        Log(LogCategory::Http, 1, "Error starting HTTPS server: certificate is not configured");
        return;
    }
    std::optional<String> bundle = String::LoadFile(settings.certificate_file.Data());
    if (!bundle || !https.SetCertificate(*bundle, settings.certificate_password)) {
        Log(LogCategory::Http, 1, "Error starting HTTPS server: failed to load certificate");
        return;
    }
    // No configured CA file gives an empty text, which is passed on; a configured file that cannot
    // be read gives nullopt and ends the HTTPS start. Certificate and CA are both set before the
    // port is opened.
    std::optional<String> authority =
        settings.client_ca_file.IsEmpty() ? String() : String::LoadFile(settings.client_ca_file.Data());
    if (!authority || !https.SetClientCA(settings.credentials_incomplete, *authority)) {
        Log(LogCategory::Http, 1, "Error starting HTTPS server: failed to load clients CA");
        return;
    }
    if (https.Listen(settings.https_port, true) != SslServer::ListenResult::Listening) {
        Log(LogCategory::Http, 1, "Error starting HTTPS server: port %d already in use", settings.https_port);
        return;
    }
    install(https);
    Log(LogCategory::Http, 1, "Orvanto integrated HTTPS server started");
    https_running = true;
}

void HttpServerCore::Stop() {
    if (http_running) Log(LogCategory::Http, 1, "Orvanto integrated HTTP server stopped");
    if (https_running) Log(LogCategory::Http, 1, "Orvanto integrated HTTPS server stopped");
    http_running = https_running = false;
    UnregisterProcess(TimeoutStep, this);
    http.StopListening();
    https.StopListening();
    // Works from the back until the list is empty. Clearing the replies and the handler makes
    // CloseOrDefer close at once, unless the socket still has bytes to send; it then leaves the
    // connection in the list, and Retire takes it out here. Without that the loop would meet the
    // same connection for ever.
    while (!connections.empty()) {
        HttpConnection& last = *connections.back();
        last.replies_.clear();
        if (last.socket_) last.socket_->queue_empty_handler = nullptr;
        last.close_when_done_ = true;
        CloseOrDefer(last);
        if (!connections.empty() && connections.back().get() == &last) Retire(last);
    }
    http.Close();
    https.Close();
}

// ---------------------------------------------------------------- connections

void HttpServerCore::OnNewConnection(SslSocket& socket) {
    // The connection joins the list before MakeRoom counts, so the newcomer is part of the totals
    // it is judged by. Its address has to be set by then too, since the count per address compares
    // it.
    connections.push_back(std::make_unique<HttpConnection>(&socket));
    HttpConnection& connection = *connections.back();
    socket.user = &connection;
    connection.peer_address_ = socket.tcp().PeerAddress();
    connection.waiting_since_ms_ = MonotonicMillis();
    if (!MakeRoom(connection)) Drop(connection, "no room for a new connection");
}

namespace {

// Waiting for its request (idle or slow), as opposed to being answered or sending its answer.
bool WaitsForRequest(const HttpConnection& connection) {
    // The two reading states are the ones from which MakeRoom may pick a connection to drop.
    const HttpConnectionState state = connection.state();
    return state == HttpConnectionState::ReadingHeader || state == HttpConnectionState::ReadingBody;
}

}  // namespace

bool HttpServerCore::MakeRoom(HttpConnection& fresh) {
    // One address may hold a quarter of the bound, but at least 2: a bound of 480 allows 120, a
    // bound of 4 allows 2.
    const int per_address = std::max(2, connection_bound / 4);
    // Counts anew after each drop. A dropped connection is gone and no longer counted, so the loop
    // ends either with both bounds kept or with no candidate left.
    for (;;) {
        int total = 0, same_address = 0;
        HttpConnection* oldest = nullptr;
        HttpConnection* oldest_same = nullptr;
        for (const auto& held : connections) {
            HttpConnection& c = *held;
            if (c.IsGone()) continue;
            ++total;
            const bool same = c.peer_address_ == fresh.peer_address_;
            if (same) ++same_address;
            // The newcomer, a put-off request and a connection with queued replies or an answer
            // under way are counted but never picked as the one to drop.
            if (&c == &fresh || c.deferred_ || !c.replies_.empty() || !WaitsForRequest(c)) continue;
            if (!oldest || c.waiting_since_ms_ < oldest->waiting_since_ms_) oldest = &c;
            if (same && (!oldest_same || c.waiting_since_ms_ < oldest_same->waiting_since_ms_))
                oldest_same = &c;
        }
        HttpConnection* victim = nullptr;
        // The bound per address comes first, so an address with too many connections loses one of
        // its own before anyone else's is touched.
        if (same_address > per_address)
            victim = oldest_same;
        else if (total > connection_bound)
            victim = oldest;
        else
            return true;
        // Over a bound with nobody merely waiting: the caller drops the newcomer.
        if (!victim) return false;
        Drop(*victim, "connection bound reached: the longest waiting connection is dropped");
    }
}

void HttpServerCore::Drop(HttpConnection& connection, const char* why) {
    if (connection.IsGone()) return;
    // Takes the socket out of the connection first and closes it last, with user and handler
    // already cleared. If closing calls back into OnPeerClosed, that finds no connection and
    // returns.
    SslSocket* socket = connection.socket_;
    Log(LogCategory::Http, 1, "%s. Handle: %d", why, socket ? socket->descriptor() : -1);
    connection.replies_.clear();
    connection.socket_ = nullptr;
    Retire(connection);
    if (socket) {
        socket->user = nullptr;
        socket->queue_empty_handler = nullptr;
        socket->Close();
    }
}

bool HttpServerCore::TimeoutStep(void* context) {
    auto& core = *static_cast<HttpServerCore*>(context);
    const int64_t now = MonotonicMillis();
    // The late ones are collected first because Drop takes entries out of connections, which would
    // upset the loop over it. The pointers stay valid, since retired connections are freed later
    // by ReapStep.
    std::vector<HttpConnection*> late;
    for (const auto& held : core.connections) {
        HttpConnection& c = *held;
        // A put-off request waits for this server and not for its peer, so no time limit applies
        // to it.
        if (c.IsGone() || c.deferred_) continue;
        const bool sending = !c.replies_.empty() || (c.socket_ && c.socket_->HasPending());
        const int64_t waited = now - c.waiting_since_ms_;
        // Tested before the sending case: there the clock is set back at each check, and a peer
        // that never takes its last answer would hold the connection open without end.
        if (c.state() == HttpConnectionState::Closing) {
            // An answer the peer does not take in time.
            if (sending && waited > kHttpBodyTimeoutMs) late.push_back(&c);
        } else if (sending || c.state() == HttpConnectionState::Answering ||
                   c.state() == HttpConnectionState::RequestComplete) {
            // The wait for the next request starts once the answer has left.
            c.waiting_since_ms_ = now;
        } else if (waited > (c.state() == HttpConnectionState::ReadingBody ? kHttpBodyTimeoutMs
                                                                           : kHttpHeaderTimeoutMs)) {
            // A header has kHttpHeaderTimeoutMs from the time the connection began to wait, and a
            // body has kHttpBodyTimeoutMs from the end of its header; input that arrives in
            // between does not restart the clock.
            late.push_back(&c);
        }
    }
    for (HttpConnection* c : late) core.Drop(*c, "request not complete in time: connection dropped");
    return !late.empty();
}

bool HttpServerCore::Authorized(const HttpMessage& request) const {
    // Without both a user name and a password in the settings nobody is authorized, even if the
    // text sent would match the digest of the defaults.
    return !settings.credentials_incomplete && request.HasField("Authorization") &&
           CredentialsMatchDigest(request.Field("Authorization"), expected_credentials);
}

bool HttpServerCore::RequestAuthorized(HttpConnection& connection) const {
    // A success is remembered and a failure is not, so a later call looks at the request again.
    // Route relies on this when it has added credentials from a cookie; ParseHeader clears the
    // flag for each new request.
    if (!connection.authorized_) connection.authorized_ = Authorized(connection.request_);
    return connection.authorized_;
}

bool HttpServerCore::KeepsAlive(const HttpConnection& connection) const {
    // An error reply that ParseHeader makes is queued while the state is still ReadingHeader, so
    // it says "close", which is what Parse then does.
    if (connection.state_ != HttpConnectionState::Answering || connection.close_when_done_) return false;
    // answered_ does not yet count the reply in hand, hence the 1.
    if (connection.answered_ + 1 >= kHttpKeepAliveRequests) return false;
    // A request without the field counts as "Close". The second test below finds the word within a
    // list, such as "Keep-Alive, TE".
    String value = connection.request_.Field("connection", "Close");
    return EqualsAnyCase(value.View(), "Keep-Alive") || value.Find("Keep-Alive") >= 0;
}

void HttpServerCore::ReleaseBody(HttpConnection& connection) {
    // Setting the share to 0 makes a second call harmless, so Retire may follow AfterAnswer
    // without subtracting twice.
    buffered_bodies -= connection.body_reserved_;
    connection.body_reserved_ = 0;
}

void HttpServerCore::OnData(SslSocket& socket, std::span<const uint8_t> bytes) {
    auto* connection = static_cast<HttpConnection*>(socket.user);
    // Null after the connection was dropped, closed or handed over.
    if (!connection) return;
    Log(LogCategory::Http, 4, "data received: handle %d, len %d", socket.descriptor(),
        static_cast<int>(bytes.size()));
    if (Parse(*connection, bytes)) CloseOrDefer(*connection);
}

void HttpServerCore::OnPeerClosed(SslSocket& socket) {
    auto* connection = static_cast<HttpConnection*>(socket.user);
    if (!connection) return;
    Log(LogCategory::Http, 1, "Client requested disconnect. Handle: %d", socket.descriptor());
    socket.user = nullptr;
    socket.queue_empty_handler = nullptr;
    connection->socket_ = nullptr;
    // With nothing queued and no request being answered the connection can end now. Otherwise a
    // handler or a send pass may still be using it, so the state alone tells them that the peer
    // has left.
    if (connection->replies_.empty() && connection->state_ != HttpConnectionState::Answering) {
        CloseOrDefer(*connection);
        return;
    }
    // What is still queued is dropped as if sent; the send process frees the connection.
    connection->state_ = HttpConnectionState::Closing;
}

void HttpServerCore::Retire(HttpConnection& connection) {
    // Several paths may end the same connection; the first call does the work and later ones
    // return here.
    if (connection.gone_) return;
    connection.gone_ = true;
    ReleaseBody(connection);
    // The process has this connection as its context and must be gone before the object is freed.
    UnregisterProcess(SendStep, &connection);
    auto found = std::find_if(connections.begin(), connections.end(),
                              [&](const auto& c) { return c.get() == &connection; });
    if (found == connections.end()) return;
    // Moved instead of destroyed: Parse, Route or SendPass may be running on this very connection
    // and read gone_ when the call returns.
    retired.push_back(std::move(*found));
    connections.erase(found);
    RegisterProcess("HTTP connection release", ReapStep, this, kRunsWhenRestricted | kIdleProcess);
}

bool HttpServerCore::ReapStep(void* context) {
    auto& core = *static_cast<HttpServerCore*>(context);
    // Runs once for each batch; the next Retire registers it again.
    UnregisterProcess(ReapStep, context);
    core.retired.clear();
    return false;
}

void HttpServerCore::CloseOrDefer(HttpConnection& connection) {
    if (connection.gone_) return;
    // Replies still queued go first; the send pass comes back here when the queue is empty.
    if (!connection.replies_.empty()) {
        connection.close_when_done_ = true;
        return;
    }
    SslSocket* socket = connection.socket_;
    // The second stage: the queue is empty but the socket still holds bytes. Its handler calls
    // this method again once they have left, and the last stage below then closes the socket.
    if (socket && socket->HasPending()) {
        // The answer is complete: a peer that leaves before it has taken the rest frees the
        // connection at once, since no send pass is left to do it.
        if (connection.state_ != HttpConnectionState::Closing)
            connection.waiting_since_ms_ = MonotonicMillis();
        connection.state_ = HttpConnectionState::Closing;
        socket->queue_empty_handler = [this, &connection](SslSocket&) { CloseOrDefer(connection); };
        return;
    }
    Log(LogCategory::Http, 1, "Client disconnect. Handle: %d", socket ? socket->descriptor() : -1);
    // The socket is detached and the connection retired before Close, so that a callback from the
    // closing socket finds no connection.
    connection.socket_ = nullptr;
    Retire(connection);
    if (socket) {
        socket->user = nullptr;
        socket->queue_empty_handler = nullptr;
        socket->Close();
    }
}

// ---------------------------------------------------------------- parser

bool HttpServerCore::Parse(HttpConnection& connection, std::span<const uint8_t> bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        // Each turn may have ended the connection through an error reply or a nested event, so
        // this is tested anew before the state is read.
        if (connection.gone_) return false;
        switch (connection.state_) {
            case HttpConnectionState::Closing:
                return false;
            case HttpConnectionState::Answering:
                // A request that waits for its answer keeps what follows it.
                if (connection.deferred_)
                    connection.held_input_.AppendBytes(bytes.data() + at,
                                                       static_cast<int>(bytes.size() - at));
                return false;
            case HttpConnectionState::ReadingHeader: {
                // The lines up to the header's end (an empty line) or the input's go into the buffer
                // in one piece; the end may lie across the last input and this one.
                String& header = connection.header_buffer_;
                const uint8_t* start = bytes.data() + at;
                const size_t available = bytes.size() - at;
                // The byte back places before the end of the header followed by the first taken bytes
                // of the input, or -1 before the start.
                auto byte_before = [&](size_t taken, size_t back) -> int {
                    // Say the buffer ends in "\r\n" and the input is "\r\n", with taken 2. Back 2
                    // reads '\r' from the input; back 3 and 4 are held 1 and 2, and read '\n' and
                    // '\r' from the end of the buffer, so the header has ended.
                    if (back <= taken) return start[taken - back];
                    const size_t held = back - taken;
                    return held <= static_cast<size_t>(header.Length())
                               ? header.Byte(header.Length() - static_cast<int>(held))
                               : -1;
                };
                size_t taken = 0;
                bool ended = false;
                while (taken < available && !ended) {
                    const auto* newline =
                        static_cast<const uint8_t*>(memchr(start + taken, '\n', available - taken));
                    const size_t take =
                        newline ? static_cast<size_t>(newline - (start + taken)) + 1 : available - taken;
                    // Counts what is held, what this input has given and the next line, before
                    // anything is appended, so the buffer never grows past the bound.
                    if (header.Length() + taken + take > kHttpHeaderBuffer - 1) {
                        HttpErrorReply(connection, 414, String());
                        return true;
                    }
                    taken += take;
                    if (!newline) break;
                    // The line ends in "\n": the header ends there when the text ends "\n\n" or "\r\n\r\n".
                    const int second = byte_before(taken, 2);
                    ended = second == '\n' || (second == '\r' && byte_before(taken, 3) == '\n' &&
                                               byte_before(taken, 4) == '\r');
                }
                header.AppendBytes(start, static_cast<int>(taken));
                at += taken;
                // ParseHeader has by then queued an error reply; true lets the caller close once
                // that reply has been sent.
                if (ended && !ParseHeader(connection)) return true;
                break;
            }
            case HttpConnectionState::ReadingBody: {
                int64_t wanted = connection.body_length_;
                // Takes no more than the body lacks, so that the bytes of a following request stay
                // in the input for the next turn.
                size_t missing = static_cast<size_t>(wanted - connection.request_.body.Length());
                size_t take = std::min(missing, bytes.size() - at);
                connection.request_.body.AppendBytes(bytes.data() + at, static_cast<int>(take));
                at += take;
                if (connection.request_.body.Length() >= wanted)
                    connection.state_ = HttpConnectionState::RequestComplete;
                break;
            }
            case HttpConnectionState::RequestComplete:
                break;
        }
        // Tested after the switch and not at the loop's head, so a request whose last byte ends
        // the input is answered in this call.
        if (connection.state_ != HttpConnectionState::RequestComplete) continue;
        // A complete request: answer it, then go on with the rest of the input when kept alive.
        connection.state_ = HttpConnectionState::Answering;
        // False from Route means that the connection was handed over, taken over by a handler or
        // has ended; nothing of it may be used after that.
        if (!Route(connection) || connection.gone_) return false;
        // The handler put the request off. The rest of the input is kept, and AnswerLater feeds it
        // to Parse after the answer, so requests are answered in the order they came.
        if (connection.deferred_) {
            connection.held_input_.AppendBytes(bytes.data() + at, static_cast<int>(bytes.size() - at));
            return false;
        }
        bool next = false;
        // True asks for the close. False without next leaves the connection to the send process.
        if (AfterAnswer(connection, next)) return true;
        if (!next) return false;
    }
    return false;
}

bool HttpServerCore::AfterAnswer(HttpConnection& connection, bool& next) {
    next = false;
    // The peer left while the request was being answered. True lets the caller close now; after a
    // keep-alive request the send process ends the connection instead.
    if (connection.state_ == HttpConnectionState::Closing) {
        String value = connection.request_.Field("connection", "Close");
        return !(EqualsAnyCase(value.View(), "Keep-Alive") || value.Find("Keep-Alive") >= 0);
    }
    // The same test as the reply's "Connection" field, so that the connection does what it said.
    const bool keep_alive = KeepsAlive(connection);
    // Counted after KeepsAlive was asked: HttpQueueReply asked with the old count, and counting
    // first would close a connection whose reply has just promised to keep it open.
    ++connection.answered_;
    if (!keep_alive) return true;
    connection.state_ = HttpConnectionState::ReadingHeader;
    // The request's body is freed together with its share of buffered_bodies, before the next
    // header is read.
    connection.request_.Clear();
    ReleaseBody(connection);
    connection.waiting_since_ms_ = MonotonicMillis();
    next = true;
    return false;
}

void HttpServerCore::AnswerLater(HttpConnection& connection) {
    // Cleared before the request is routed again, so that a handler which puts it off once more
    // can be told from one that answered.
    connection.deferred_ = false;
    // A peer that has gone gets no answer, and nothing is done for it.
    if (connection.state_ == HttpConnectionState::Closing) {
        connection.held_input_ = String();
        CloseOrDefer(connection);
        return;
    }
    // If the request was put off again, held_input_ stays as it is for the next try.
    if (!Route(connection) || connection.gone_ || connection.deferred_) return;
    bool next = false;
    if (AfterAnswer(connection, next)) {
        CloseOrDefer(connection);
        return;
    }
    // Moved out because Parse may append to held_input_ again while it still reads these bytes:
    // that happens when the next request in them is put off too.
    String rest = std::move(connection.held_input_);
    connection.held_input_ = String();
    if (next && !rest.IsEmpty() &&
        Parse(connection,
              {reinterpret_cast<const uint8_t*>(rest.Data()), static_cast<size_t>(rest.Length())}))
        CloseOrDefer(connection);
}

// An ordinary process: it never runs inside the restricted wait of an operation in progress. One
// request per pass, none while a transaction is open or another put-off request is being answered.
bool HttpServerCore::LaterStep(void* context) {
    auto& core = *static_cast<HttpServerCore*>(context);
    if (core.answering_later || Journal::Instance().Depth() > 0 || Journal::Instance().IsCommitting())
        return false;
    // Takes the first waiting connection in list order; the process removes itself once none is
    // left, and Route registers it again when needed.
    auto waiting = std::find_if(core.connections.begin(), core.connections.end(),
                                [](const auto& c) { return c->deferred_ && !c->gone_; });
    if (waiting == core.connections.end()) {
        UnregisterProcess(LaterStep, context);
        return false;
    }
    core.answering_later = true;
    // Set while the handler runs, so that HttpAnsweringLater can tell this request from one that
    // arrives in a nested loop.
    core.answering = waiting->get();
    core.AnswerLater(**waiting);
    core.answering = nullptr;
    core.answering_later = false;
    return true;
}

namespace {

// Two different lengths (in two fields or in one list), a length that is no number, or a length
// beside a chunked coding leave the end of the body to whoever reads it: a proxy in front and this
// server could then split the same bytes into different requests.
bool LengthIsAmbiguous(const HttpMessage& request) {
    // The first length found, which later ones have to equal: "5, 5" passes, while "5, 6" and "5,"
    // are refused, the last for its empty second value.
    std::optional<long long> length;
    bool chunked = false;
    for (const auto& field : request.header().Children()) {
        if (EqualsAnyCase(field->Name().View(), "Transfer-Encoding")) {
            chunked = chunked || field->Text().ToLower().Find("chunked") >= 0;
            continue;
        }
        if (!EqualsAnyCase(field->Name().View(), "Content-Length")) continue;
        const String text = field->Text("");
        for (std::string_view rest = text.View();;) {
            const size_t comma = rest.find(',');
            String value(rest.substr(0, comma));
            value.Trim();
            const std::string_view digits = value.View();
            // At most 18 digits fit a long long, so strtoll cannot overflow, and a sign or a blank
            // within the number is refused.
            if (digits.empty() || digits.size() > 18 ||
                digits.find_first_not_of("0123456789") != std::string_view::npos)
                return true;
            const long long number = std::strtoll(value.Data(), nullptr, 10);
            if (length && *length != number) return true;
            length = number;
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return length && chunked;
}

}  // namespace

bool HttpServerCore::ParseHeader(HttpConnection& connection) {
    // The text moves into a local that the views below point into; the connection's buffer is
    // empty again for the next header.
    String text = connection.header_buffer_;
    connection.header_buffer_ = String();
    HttpMessage& request = connection.request_;
    request.Clear();
    // Permission belongs to one request and is not carried over to the next one on the same
    // connection.
    connection.authorized_ = false;

    std::string_view rest = text.View();
    // Gives the next line without its end, taking "\n" as well as "\r\n". An empty result stands
    // for the blank line that ends the header.
    auto next_line = [&rest]() {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        return line;
    };
    std::string_view line = next_line();
    // "GET /a HTTP/1.1" gives the method GET, the target "/a" and the version "HTTP/1.1". A name
    // that is not in the table, or in another case, makes the request bad.
    size_t space = line.find(' ');
    std::optional<HttpMethod> method =
        space == std::string_view::npos ? std::nullopt : HttpMethodFromName(line.substr(0, space));
    bool bad = !method;
    std::string_view target, version;
    if (!bad) {
        line.remove_prefix(space + 1);
        size_t end = line.find(' ');
        target = line.substr(0, end);
        version = end == std::string_view::npos ? std::string_view() : line.substr(end + 1);
        // Added before the client's own fields, so that Uri(), which takes the first match, gives
        // the target even if the client sends a field named "URI".
        request.AddField("URI", target);
    }
    bool ended = false;
    while (!bad && !rest.empty()) {
        std::string_view field = next_line();
        if (field.empty()) {
            ended = true;
            break;
        }
        size_t colon = field.find(':');
        // A line without a colon is refused, which also covers continuation lines that carry none.
        if (colon == std::string_view::npos) {
            bad = true;
            break;
        }
        // The value without the blanks and control bytes around it.
        std::string_view value = field.substr(colon + 1);
        while (!value.empty() && static_cast<unsigned char>(value.back()) <= ' ') value.remove_suffix(1);
        while (!value.empty() && static_cast<unsigned char>(value.front()) <= ' ') value.remove_prefix(1);
        request.AddField(field.substr(0, colon), value);
    }
    // The blank line has to be there too. False makes Parse ask for the close after the error
    // reply has been sent.
    if (bad || !ended) {
        HttpErrorReply(connection, 405, String());
        return false;
    }
    if (!version.starts_with("HTTP/1.1") && !version.starts_with("HTTP/1.0")) {
        HttpErrorReply(connection, 505, String());
        return false;
    }
    request.is_request = true;
    request.method = *method;
    // Comes before the length is used below, so by then the field is absent or holds one agreed
    // number of at most 18 digits.
    if (LengthIsAmbiguous(request)) {
        Log(LogCategory::Http, 1, "request with conflicting message lengths refused. Handle: %d",
            connection.socket_ ? connection.socket_->descriptor() : -1);
        HttpErrorReply(connection, 400, String());
        return false;
    }
    // Bodies are read by their length only: a transfer coding (chunked or any other) would leave
    // its bytes to be read as the next request, so it is refused and the connection closed.
    if (request.HasField("Transfer-Encoding")) {
        Log(LogCategory::Http, 1, "request with a transfer coding refused. Handle: %d",
            connection.socket_ ? connection.socket_->descriptor() : -1);
        HttpErrorReply(connection, 501, String());
        return false;
    }
    // A missing field reads as an empty text and gives 0, meaning no body; a list such as "5, 5"
    // gives its first number.
    long long length = std::strtoll(request.Field("content-length").Data(), nullptr, 10);
    if (length > kHttpMaxBody) {
        Log(LogCategory::Http, 1, "request body of %lld bytes refused. Handle: %d", length,
            connection.socket_ ? connection.socket_->descriptor() : -1);
        HttpErrorReply(connection, 400, String());
        return false;
    }
    request.peer_address = connection.peer_address_;
    // Route checks again when the request is complete; the remembered result makes that cheap.
    // OPTIONS passes, as Route answers it before it asks for credentials.
    if (length > 0 && request.method != HttpMethod::Options && !RequestAuthorized(connection)) {
        // The body of a caller without the credentials is never read.
        HttpErrorReply(connection, 401, String());
        return false;
    }
    // Gives back any share still held before the new one is counted.
    ReleaseBody(connection);
    // The declared length counts from now on, before a byte of the body has come, so that many
    // slow uploads together cannot pass the bound.
    if (length > 0 && buffered_bodies + length > kHttpBufferedBodies) {
        Log(LogCategory::Http, 1, "request body of %lld bytes refused: %lld bytes of bodies held. Handle: %d",
            length, static_cast<long long>(buffered_bodies),
            connection.socket_ ? connection.socket_->descriptor() : -1);
        HttpErrorReply(connection, 503, String());
        return false;
    }
    connection.body_reserved_ = std::max(0LL, length);
    buffered_bodies += connection.body_reserved_;
    connection.body_length_ = std::max(0LL, length);
    connection.waiting_since_ms_ = MonotonicMillis();
    // Without a body the request is complete at once, and Parse answers it in the same turn.
    connection.state_ = length > 0 ? HttpConnectionState::ReadingBody : HttpConnectionState::RequestComplete;
    return true;
}

// ---------------------------------------------------------------- router

namespace {

bool IsWebSocketUpgrade(const HttpMessage& request) {
    // Both fields are searched and not compared, since Connection may hold a list such as
    // "keep-alive, Upgrade".
    String connection = request.Field("Connection").ToLower();
    String upgrade = request.Field("Upgrade").ToLower();
    return connection.Find("upgrade") >= 0 && upgrade.Find("websocket") >= 0;
}

// Browsers cannot set fields on a WebSocket, so the panel passes its credentials in a cookie.
void TakeCredentialsFromCookie(HttpMessage& request) {
    String cookie = request.Field("Cookie");
    int at = cookie.Find("Websocket_Authorization");
    if (at < 0) return;
    // The name has 23 characters and "=" is one more. In "a=1;
    // Websocket_Authorization=Basic%20YTpi; b=2" at is 5, start is 29 and end is 41; decoding
    // "Basic%20YTpi" gives "Basic YTpi".
    int start = at + 24;
    // A cookie that ends with the bare name has no value to take.
    if (start > cookie.Length()) return;
    int end = cookie.Find(";", start);
    if (end < 0) end = cookie.Length();
    request.AddField("Authorization", String(cookie.View().substr(start, end - start)).UrlDecode().View());
}

// Compared whole and in constant time: the digests hide both the text and its length.
bool CredentialsMatchDigest(const String& given, const DigestBytes<20>& expected) {
    auto a = Sha1Of(given.View());
    return CRYPTO_memcmp(a.data(), expected.data(), a.size()) == 0;
}

bool RouteMatches(const HttpRoute& route, std::string_view target) {
    // The target still has its query here, so the two Equals tests match a target without one,
    // while the prefix tests also accept what follows.
    switch (route.test) {
        case HttpRouteTest::PrefixAnyCase:
            return StartsWithAnyCase(target, route.target.View());
        case HttpRouteTest::EqualsAnyCase:
            return EqualsAnyCase(target, route.target.View());
        case HttpRouteTest::Prefix:
            return target.starts_with(route.target.View());
        case HttpRouteTest::Equals:
            return target == route.target.View();
        // "/RPC" and one more character at most: "/RPC2" and "/rpc" match, "/RPC10" does not.
        case HttpRouteTest::RpcVariant:
            return StartsWithAnyCase(target, "/RPC") && target.size() <= 5;
    }
    return false;
}

void LogRequest(const HttpMessage& request) {
    // Query values are masked at both log levels, here and for the "URI" field below.
    const String target = HttpMaskedTarget(request.Uri().View());
    Log(LogCategory::Http, 3, "request received: %s, uri '%s'", HttpMethodName(request.method),
        target.Data());
    for (const auto& field : request.header().Children()) {
        if (EqualsAnyCase(field->Name().View(), "URI")) {
            Log(LogCategory::Http, 4, "  URI: %s", target.Data());
            continue;
        }
        // A field that is not in the list is still logged by name, with its value replaced.
        bool shown = std::any_of(std::begin(kLoggedFields), std::end(kLoggedFields),
                                 [&](const char* name) { return EqualsAnyCase(field->Name().View(), name); });
        Log(LogCategory::Http, 4, "  %s: %s", field->Name().Data(),
            shown ? field->Text().Data() : "********");
    }
}

}  // namespace

bool HttpServerCore::Route(HttpConnection& connection) {
    HttpMessage& request = connection.request_;
    // Asked first so that the masking and the walk over the fields cost nothing when the log would
    // not show them.
    if (log_detail::max_level[static_cast<int>(LogCategory::Http)] > 3) LogRequest(request);
    String target = request.Uri();

    bool upgrade = IsWebSocketUpgrade(request);
    // Comes before the credentials check, which reads the field this may add. A request that has
    // an Authorization field of its own keeps it.
    if (upgrade && !request.HasField("Authorization")) TakeCredentialsFromCookie(request);

    // Answered without credentials: browsers send none with the OPTIONS request that precedes a
    // cross-origin call.
    if (request.method == HttpMethod::Options) {
        auto reply = std::make_unique<HttpMessage>();
        HttpSetStatus(*reply, 200);
        reply->AddField("Access-Control-Allow-Origin", request.Field("Origin", "*").View());
        reply->AddField("Access-Control-Allow-Methods", "*");
        reply->AddField("Access-Control-Allow-Headers", "*");
        HttpSetContentLength(*reply);
        HttpQueueReply(connection, std::move(reply));
        HttpSendNow(connection);
        return true;
    }
    // Stands ahead of the upgrade, the routes and the files, so none of them has to check the
    // credentials again.
    if (!RequestAuthorized(connection)) {
        HttpErrorReply(connection, 401, String());
        return true;
    }
    if (upgrade) {
        // HandOver retires the connection, yet request stays usable, since the object waits in
        // retired until ReapStep. A null socket means that the peer has gone and there is nothing
        // to upgrade.
        SslSocket* socket = connection.HandOver();
        if (socket) WebSocketUpgrade(*socket, request);
        return false;
    }
    // ParseHeader takes a missing length as no body, so a POST or PUT without one ends up here
    // with 411.
    if ((request.method == HttpMethod::Post || request.method == HttpMethod::Put) && request.body.IsEmpty()) {
        HttpErrorReply(connection, 411, String());
        return true;
    }
    if (request.Field("media-type").Find("multipart") >= 0) {
        HttpErrorReply(connection, 501, String());
        return true;
    }
    auto reply = std::make_unique<HttpMessage>();
    // On failure, what the check left in authenticate goes into the 401; if that is blank,
    // HttpErrorReply puts the Basic challenge there.
    if (!CheckServiceKey(target.View(), "{}", request, *reply)) {
        HttpErrorReply(connection, 401, reply->authenticate);
        return true;
    }
    // Set before the handler fills the body, so that SendPass logs this reply by its head alone.
    if (target.Find("get_websocket_authorization") >= 0) reply->secret_body = true;

    HttpResult result = HttpResult::Error(404);
    bool routed = false;
    // The first route that matches decides, even when its handler declines; later routes are then
    // not tried.
    for (const HttpRoute& route : routes) {
        if (!RouteMatches(route, target.View())) continue;
        // A handler may run nested scheduler loops, which may change the table.
        HttpHandler handler = route.handler;
        // Saved and put back because a handler's nested loop may route another connection's
        // request in the meantime.
        const HttpConnection* outer = routing;
        routing = &connection;
        result = handler(connection, request, *reply);
        routing = outer;
        routed = true;
        break;
    }
    // The reply made so far is thrown away; when LaterStep routes the request again, a new one is
    // built. The state stays Answering, which makes Parse hold further input.
    if (result.IsLater() && !connection.gone_) {
        connection.deferred_ = true;
        RegisterProcess("HTTP requests answered later", LaterStep, this, kIdleProcess);
        SetProcessPeriod(LaterStep, this, 10);
        return true;
    }
    // A handler that declines leaves the target to the files, as if no route had matched.
    if (result.IsDeclined()) routed = false;
    if (!routed) {
        result = StaticFile(request, *reply);
        // Without a default document the root leads to the built-in page. A new message is used so
        // that nothing from the failed attempt remains in it.
        if (result.ErrorStatus() == 404 && target == "/") {
            reply = std::make_unique<HttpMessage>();
            HttpSetStatus(*reply, 302);
            reply->AddField("Location", "/_internal/nrp.html");
            result = HttpResult::Done();
        }
    }
    // The handler has taken the connection, or it ended while the handler ran: no reply may be
    // queued on it.
    if (result.IsTakenOver() || connection.gone_) return false;
    // The handler has queued its own reply, so the one made here is dropped and the queue is set
    // going.
    if (result.IsQueued()) {
        HttpSendNow(connection);
        return true;
    }
    if (!result.IsDone()) {
        HttpErrorReply(connection, result.ErrorStatus(), reply->authenticate);
        return true;
    }
    Finish(connection, std::move(reply));
    return true;
}

void HttpServerCore::Finish(HttpConnection& connection, std::unique_ptr<HttpMessage> reply) {
    // Done before the length is set, which has to be that of the packed body. A client that
    // accepts both codings gets gzip.
    if (!settings.compression_off) {
        String accepted = connection.request_.Field("accept-encoding");
        if (accepted.Find("gzip") >= 0)
            HttpCompressReply(*reply, false);
        else if (accepted.Find("deflate") >= 0)
            HttpCompressReply(*reply, true);
    }
    HttpSetContentLength(*reply);
    HttpQueueReply(connection, std::move(reply));
    HttpSendNow(connection);
}

// ---------------------------------------------------------------- static files

bool HttpTargetIsSafe(std::string_view target, std::string_view document_root) {
    // The target is judged as received, query included, and with no URL decoding.
    if (!target.starts_with('/')) return false;
    for (unsigned char c : target)
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '@') return false;
    size_t start = 0;
    // Goes through the parts between slashes and refuses one that is exactly "..": "/a/../b"
    // fails, while "/a..b" passes. With <= the empty part after a final slash is looked at too,
    // and then the loop ends.
    while (start <= target.size()) {
        size_t end = target.find('/', start);
        if (end == std::string_view::npos) end = target.size();
        if (target.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return document_root.size() + target.size() <= kMaxFilePath;
}

HttpResult HttpServerCore::StaticFile(HttpMessage& request, HttpMessage& reply) {
    String target = request.Uri();
    // The query names no part of a file: "/page.html?v=2" is the file "page.html".
    const int question = target.Find("?");
    // The root is put in front as it stands, and the target supplies the slash between them.
    String path = settings.document_root +
                  (question < 0 ? target : String(target.View().substr(0, static_cast<size_t>(question))));
    if (path.EndsWith("/")) path += settings.default_document;
    // The length is tested again because the default document may have been added after the
    // target's own length was judged.
    bool refuses_as_missing =
        !HttpTargetIsSafe(target.View(), settings.document_root.View()) || path.Length() > kMaxFilePath;
    switch (request.method) {
        case HttpMethod::Options:
        case HttpMethod::Trace:
            return HttpResult::Error(501);
        case HttpMethod::Get:
        case HttpMethod::Head:
        case HttpMethod::Post: {
            // Looked up by the whole target and ahead of the path test, since the reply comes from
            // memory and no file is opened.
            if (const TempUrl* temporary = FindTempUrl(target.View())) {
                HttpSetStatus(reply, 200);
                HttpSetNoCache(reply);
                HttpSetContentType(reply, temporary->content_type.View());
                reply.body = temporary->bytes;
                return HttpResult::Done();
            }
            if (refuses_as_missing) return HttpResult::Error(404);
            std::optional<String> bytes = String::LoadFile(path.Data());
            if (!bytes) return HttpResult::Error(404);
            HttpSetStatus(reply, 200);
            HttpSetNoCache(reply);
            HttpSetContentTypeFor(reply, PathFileName(path.View()).View());
            reply.body = *bytes;
            return HttpResult::Done();
        }
        case HttpMethod::Put: {
            // A refused path, a file that cannot be opened and a failed write all give 400, so the
            // client cannot tell them apart.
            if (refuses_as_missing) return HttpResult::Error(400);
            FileStream file(path.Data(), FileMode::Write);
            if (!file.IsOpen() || !file.Write(request.body.View())) return HttpResult::Error(400);
            HttpSetStatus(reply, 200);
            return HttpResult::Done();
        }
        case HttpMethod::Delete:
            // The tests run from left to right, so nothing is deleted unless the path was accepted
            // and the file exists.
            if (refuses_as_missing || !FileExists(path.Data()) || !DeleteFile(path.Data()))
                return HttpResult::Error(400);
            HttpSetStatus(reply, 200);
            return HttpResult::Done();
    }
    // Reached by a method value outside the enumerators, as every case above returns.
    return HttpResult::Error(405);
}

// ---------------------------------------------------------------- sending

// What one pass of a streamed reply may make while the socket takes it all at once.
constexpr int kStreamBytesPerPass = 1 << 20;
// Bounds a stream that gives empty chunks: those add nothing to the byte count, which alone would
// let the pass go on without end.
constexpr int kStreamStepsPerPass = 256;

bool HttpServerCore::SendStep(void* context) {
    // The scheduler passes a plain pointer. It is still valid here because Retire unregisters this
    // step before the connection is freed.
    auto& connection = *static_cast<HttpConnection*>(context);
    return HttpServerCore::Instance().SendPass(connection);
}

namespace {

// The head of a message (start line, fields, blank line) written at out when out is given; its
// length either way, so that the head and the body take one block sized once. Each text goes in up
// to its first NUL byte, as a C string would.
int HeadBytes(const HttpMessage& message, char* out) {
    int length = 0;
    auto put = [&](const char* text) {
        const size_t size = std::strlen(text);
        // The writing call relies on the measuring call: the message must not change between the
        // two, or the head would not fit the size taken for it.
        if (out) std::memcpy(out + length, text, size);
        length += static_cast<int>(size);
    };
    if (message.is_request) {
        put(HttpMethodName(message.method));
        put(" ");
        put(message.Field("uri", "/").Data());
        put(" HTTP/1.1\r\n");
    } else {
        // A reply's "URI" field holds the whole status line, so it is written as it stands; the
        // fallback covers a reply on which no status was set.
        put(message.Field("URI", "HTTP/1.1 500 Internal server error").Data());
        put("\r\n");
    }
    for (const auto& field : message.header().Children()) {
        // Already written as part of the start line.
        if (EqualsAnyCase(field->Name().View(), "URI")) continue;
        put(field->Name().Data());
        put(": ");
        put(field->Text().Data());
        put("\r\n");
    }
    put("\r\n");
    return length;
}

}  // namespace

bool HttpServerCore::SendPass(HttpConnection& connection) {
    if (connection.gone_) return false;
    if (connection.replies_.empty()) {
        // Nothing is left to send: the timer stops, and HttpSendNow sets it going again for the
        // next reply. If a close was waiting for the empty queue, it happens now.
        SetProcessPeriod(SendStep, &connection, 0);
        if (connection.state_ == HttpConnectionState::Closing || connection.close_when_done_) {
            CloseOrDefer(connection);
            return true;
        }
        return false;
    }
    HttpMessage& reply = *connection.replies_.front();
    String output;
    bool finished = true;
    if (!reply.IsStreaming()) {
        // Measures first and writes second, so the output is sized once for head and body.
        const int head = HeadBytes(reply, nullptr);
        output.Resize(head + reply.body.Length());
        HeadBytes(reply, output.Buffer());
        if (log_detail::max_level[static_cast<int>(LogCategory::Http)] > 3) {
            // The body gets what the head leaves of the bound: a head of 200 bytes leaves 312, and
            // one of 512 or more leaves nothing.
            int shown = std::min(head, kLoggedOutput);
            Log(LogCategory::Http, 4, "  data produced (len %d): %.*s", output.Length(), shown,
                output.Data());
            if (!reply.secret_body && shown < kLoggedOutput)
                Log(LogCategory::Http, 4, "%.*s", std::min(reply.body.Length(), kLoggedOutput - shown),
                    reply.body.Data());
        }
        if (!reply.body.IsEmpty())
            std::memcpy(output.Buffer() + head, reply.body.Data(), static_cast<size_t>(reply.body.Length()));
    } else {
        // The stream is produced one chunk per pass, never inside a nested loop: its first pass
        // only takes the process out of them.
        if (!connection.streaming_) {
            connection.streaming_ = true;
            SetProcessFlags(SendStep, &connection, kProcessOrdinary);
            return false;
        }
        // The next chunk is made only once the socket has sent the last, so that a slow peer never
        // makes the stream pile up in memory; while the socket takes them at once, one pass goes on
        // making chunks up to a bound, so that the stream goes as fast as the socket drains.
        if (connection.socket_ && connection.socket_->HasPending()) return false;
        bool ended = false;
        for (int made = 0, steps = 0; !ended && made < kStreamBytesPerPass && steps < kStreamStepsPerPass;
             ++steps) {
            // The chunk of the turn before is sent before a new one is made. The last chunk
            // therefore leaves the loop unsent and goes out together with the end mark below.
            if (!output.IsEmpty()) {
                // The peer has gone: the chunk is dropped after the loop, and later passes run the
                // stream on to its end.
                if (!connection.socket_) break;
                connection.socket_->Send(output);
                made += output.Length();
                output = String();
                if (connection.gone_ || !connection.socket_ || connection.socket_->HasPending()) break;
            }
            String chunk = reply.ProduceChunk(ended);
            // An empty chunk is not framed, since its size line "0" would end the body early. One
            // of 26 bytes gets the size line "1a".
            if (!chunk.IsEmpty()) {
                output = String::Format("%x\r\n", chunk.Length());
                output += chunk;
                output += "\r\n";
            }
        }
        finished = ended;
        if (ended) {
            // The chunk of size 0 ends the body. After a failure it is left out, so the client can
            // see that the reply was cut short.
            if (!reply.StreamFailed()) output += "0\r\n\r\n";
            connection.streaming_ = false;
            SetProcessFlags(SendStep, &connection, kRunsWhenRestricted);
        }
    }
    if (finished && reply.IsStreaming() && reply.StreamFailed()) {
        // Nothing more goes on this connection: it closes once the last bytes are sent.
        connection.replies_.clear();
        connection.close_when_done_ = true;
    } else if (finished) {
        // The reply is destroyed here and must not be used below; output has its own bytes, so
        // sending it afterwards is fine.
        connection.replies_.pop_front();
    }
    if (connection.socket_ && !output.IsEmpty()) {
        connection.socket_->Send(output);
        Log(LogCategory::Http, 4, "data sent, handle %d, size %d", connection.socket_->descriptor(),
            output.Length());
    }
    return true;
}

// ---------------------------------------------------------------- public calls

void StartHttpServer() { HttpServerCore::Instance().Start(); }
// A start may follow a stop: Start reads the settings again.
void StopHttpServer() { HttpServerCore::Instance().Stop(); }

int GetHttpServerPort(bool secure) {
    const HttpServerSettings& s = HttpServerCore::Instance().settings;
    return secure ? s.https_port : s.http_port;
}

size_t HttpConnectionCount() {
    const HttpServerCore& core = HttpServerCore::Instance();
    // Retired connections count until ReapStep frees them, so the number may stay above that of
    // the open ones for a moment.
    return core.connections.size() + core.retired.size();
}

bool HttpServerRunning(bool secure) {
    return secure ? HttpServerCore::Instance().https_running : HttpServerCore::Instance().http_running;
}

const HttpServerSettings& CurrentHttpSettings() { return HttpServerCore::Instance().settings; }

bool HttpAnsweringLater() {
    const HttpServerCore& core = HttpServerCore::Instance();
    // True inside the handler of the put-off request itself. If that handler's nested loop routes
    // another request, routing points to the other connection and the answer is false until it is
    // done.
    return core.routing && core.routing == core.answering;
}

void AddHttpRoute(HttpRoute route) {
    auto& routes = HttpServerCore::Instance().routes;
    // At most one route per order: a new one replaces the old. Removed before the search, since
    // erasing would make the position found invalid.
    RemoveHttpRoute(route.order);
    auto at =
        std::find_if(routes.begin(), routes.end(), [&](const HttpRoute& r) { return r.order > route.order; });
    // Goes in front of the first route with a larger order, or at the end, which keeps the table
    // sorted.
    routes.insert(at, std::move(route));
}

void RemoveHttpRoute(HttpRouteOrder order) {
    auto& routes = HttpServerCore::Instance().routes;
    std::erase_if(routes, [order](const HttpRoute& r) { return r.order == order; });
}

void HttpSetStatus(HttpMessage& reply, int code) {
    // The status line replaces an earlier one, while the two fields below are appended. Call this
    // once per message, or they appear twice.
    reply.SetField("URI", String::Format("HTTP/1.1 %3d %s", code, HttpReason(code)).View());
    reply.AddField("Server", "Orvanto HTTP Server/1.0");
    reply.AddField("Connection", "Keep-Alive");
}

void HttpSetContentType(HttpMessage& reply, std::string_view type) { reply.SetField("Content-Type", type); }

String HttpMaskedTarget(std::string_view target) {
    const size_t question = target.find('?');
    if (question == std::string_view::npos) return String(target);
    String masked(target.substr(0, question + 1));
    const std::string_view query = target.substr(question + 1);
    // "/a?x=1&y&z=3" becomes "/a?x=***&y&z=***": names stay, values go, and a name without "="
    // gets no mark. With <= the empty pair after a final "&" is visited too, so that "&" is kept.
    for (size_t start = 0; start <= query.size();) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view pair = query.substr(start, end - start);
        if (start > 0) masked.AppendChar('&');
        const size_t equals = pair.find('=');
        masked += String(pair.substr(0, equals));
        if (equals != std::string_view::npos) masked += "=***";
        start = end + 1;
    }
    return masked;
}

String HttpContentTypeFor(std::string_view file_name) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {"txt", "text/ascii"},
        {"htm", "text/html"},
        {"html", "text/html"},
        {"xml", "text/xml"},
        {"wml", "text/xml"},
        {"gif", "image/gif"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"bmp", "image/bmp"},
        {"css", "text/css"},
        {"stdout", "application/x-wml-stdout"},
        {"js", "application/x-javascript"},
    };
    // The extension starts after the first dot: "a.tar.gz" gives "tar.gz", which no entry matches,
    // and so "application/tar.gz".
    size_t dot = file_name.find('.');
    if (dot == std::string_view::npos) return String("text/ascii");
    std::string_view extension = file_name.substr(dot + 1);
    // An entry matches as a prefix in any case and the first match wins, so the order of the table
    // counts: "html" already meets the "htm" entry, which has the same type.
    for (auto [entry, type] : kTypes)
        if (StartsWithAnyCase(extension, entry)) return String(type);
    return String("application/") + String(extension);
}

void HttpSetContentTypeFor(HttpMessage& reply, std::string_view file_name) {
    HttpSetContentType(reply, HttpContentTypeFor(file_name).View());
}

void HttpSetNoCache(HttpMessage& reply) { reply.AddField("Cache-Control", "no-cache"); }

void HttpSetContentLength(HttpMessage& reply) {
    // Appends the field from the body as it is now, so call it once, after the body is final.
    reply.AddField("Content-Length", String::FromInt(reply.body.Length()).View());
}

void HttpCompressReply(HttpMessage& reply, bool deflate) {
    // Small bodies and types other than text and bitmaps go out as they are. The type has to be
    // set before this call, or nothing is packed.
    if (reply.body.Length() <= kHttpUncompressedBodyBytes) return;
    String type = reply.Field("content-type");
    if (type.Find("text/") < 0 && type.Find("image/bmp") < 0) return;
    std::optional<String> packed = deflate ? CompressBuffer(reply.body.View(), CompressionEffort::Fastest)
                                           : GzipBuffer(reply.body.View(), CompressionEffort::Fastest);
    // If packing fails, the body is still whole and is sent without a Content-Encoding field.
    if (!packed) return;
    reply.body = *packed;
    reply.AddField("Content-Encoding", deflate ? "deflate" : "gzip");
}

void HttpQueueReply(HttpConnection& connection, std::unique_ptr<HttpMessage> reply) {
    // The reply says whether the connection stays open, as it then does.
    if (!reply->is_request && reply->HasField("Connection") &&
        EqualsAnyCase(reply->Field("Connection").View(), "Keep-Alive")) {
        // max tells how many more requests the connection will take. For a limit of 100 the first
        // reply says 100 - 1 - 0 = 99; KeepsAlive turns false before the number could reach 0.
        if (HttpServerCore::Instance().KeepsAlive(connection)) {
            reply->SetField("Keep-Alive",
                            String::Format("timeout=%d, max=%d", int{kHttpHeaderTimeoutMs / 1000},
                                           kHttpKeepAliveRequests - 1 - connection.answered_)
                                .View());
        } else {
            reply->SetField("Connection", "close");
        }
    }
    String challenge = reply->authenticate;
    // Trim changes the text in place, hence the copy: the challenge itself is sent untouched, and
    // a blank one adds no field.
    if (!String(challenge).Trim().IsEmpty()) {
        reply->AddField("WWW-Authenticate", challenge.View());
        reply->authenticate = String();
    }
    connection.replies_.push_back(std::move(reply));
}

void HttpSendNow(HttpConnection& connection) {
    // The process exists before the pass, which may change its flags or stop its timer.
    RegisterProcess("HTTP client send data", HttpServerCore::SendStep, &connection, kRunsWhenRestricted);
    // The timer sends what this call does not: one pass writes one reply, and a stream or a longer
    // queue needs more.
    SetProcessPeriod(HttpServerCore::SendStep, &connection, 10);
    // The pass may close and retire the connection, so callers test whether it is gone before they
    // go on with it.
    HttpServerCore::Instance().SendPass(connection);
    // With the queue empty the next pass stops the timer, and closes a connection that waited for it.
    if (!connection.IsGone() && connection.replies_.empty()) HttpServerCore::Instance().SendPass(connection);
}

void HttpErrorReply(HttpConnection& connection, int code, const String& authenticate) {
    auto reply = std::make_unique<HttpMessage>();
    reply->authenticate = authenticate;
    HttpSetStatus(*reply, code);
    // A 401 has to name a way to log in, so the Basic challenge stands in when the caller gives
    // none.
    if (code == 401 && String(authenticate).Trim().IsEmpty())
        reply->authenticate = String::Format("Basic realm=\"%s\"", CurrentHttpSettings().realm.Data());
    const char* reason = HttpReason(code);
    reply->body = String::Format("<html><head><title>%s</title></head><body>Error %d: %s</body></html>",
                                 reason, code, reason);
    HttpSetContentType(*reply, "text/html");
    // The body is complete at this point, and error replies skip Finish, so the length is that of
    // the plain text.
    HttpSetContentLength(*reply);
    HttpQueueReply(connection, std::move(reply));
    // Sends at once and may end the connection if it was waiting to close; do not count on it
    // being open afterwards.
    HttpSendNow(connection);
}

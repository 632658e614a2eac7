#include "net/http/http_client_connection.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "data/access/current_employee.h"
#include "data/site/business_day.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/calendar.h"
#include "foundation/translation/translate.h"
#include "net/dns/resolver.h"
#include "net/http/http_client_cache.h"

namespace {

constexpr const char* kUserAgent = "O4Browser v1.6 (Orvanto)";
constexpr const char* kDefaultAccept = "text/html, image/jpeg, image/png, text/*, image/*, */*";
constexpr const char* kDefaultCharset = "utf-8, *;q=0.5";
constexpr std::string_view kMultipartMark = "----------------5fcd00a618462fa040e10c9be60a3bac";
constexpr const char* kMultipartType =
    "multipart/form-data; boundary=--------------5fcd00a618462fa040e10c9be60a3bac";
constexpr int kMaxRetries = 2;
constexpr int64_t kReleasePeriodMs = 100;

// Names of the description that are not request headers, or that WriteRequest writes itself.
constexpr std::string_view kOwnNames[] = {
    "host",
    "uri",
    "port",
    "secure",
    "cache_id",
    "verify_peer_certificate",
    "partial_updates",
    "Cookie",
    "Host",
    "Content-Type",
    "Content-Length",
    "_Request-Action",
    "Connection",
    "User-Agent",
    "Accept",
    "Accept-Charset",
    "Accept-Language",
    "O4-Serial",
    "O4-Workstation",
    "O4-Employee",
    "O4-Date",
};

bool IsOwnName(std::string_view name) {
    for (std::string_view own : kOwnNames)
        if (own == name) return true;
    return false;
}

String Trimmed(const String& text) {
    String out = text;
    out.Trim();
    return out;
}

// ---- The pool of idle connected sockets ----

// A kept-alive socket serves only a request for the same server under the same name, with the
// same checks and the same client certificate.
struct PoolKey {
    uint32_t address;
    int port;
    bool secure;
    bool verify;
    String certificate;
    String host;
    auto Tie() const { return std::tie(address, port, secure, verify, certificate, host); }
    bool operator<(const PoolKey& other) const { return Tie() < other.Tie(); }
};

std::map<PoolKey, std::unique_ptr<SslSocket>>& Pool() {
    static auto* pool = new std::map<PoolKey, std::unique_ptr<SslSocket>>;
    return *pool;
}

std::vector<ClientCertRule>& CertificateRules() {
    static std::vector<ClientCertRule> rules;
    return rules;
}

// Sockets are freed only when no handler of this client is running, since a socket calls its
// handlers from inside its own methods and may still be on the stack below them.
int active_frames = 0;

std::vector<std::unique_ptr<SslSocket>>& RetiredSockets() {
    static auto* retired = new std::vector<std::unique_ptr<SslSocket>>;
    return *retired;
}

bool ReleaseStep(void*) {
    if (active_frames > 0) return false;
    RetiredSockets().clear();
    UnregisterProcess(ReleaseStep, nullptr);
    return true;
}

void Retire(std::unique_ptr<SslSocket> socket) {
    if (!socket) return;
    socket->user = nullptr;
    socket->Close();
    RetiredSockets().push_back(std::move(socket));
    RegisterProcess("HTTP client socket release", ReleaseStep, nullptr, kRunsWhenRestricted);
    SetProcessPeriod(ReleaseStep, nullptr, kReleasePeriodMs);
}

std::unique_ptr<SslSocket> TakeFromPool(const PoolKey& key) {
    auto found = Pool().find(key);
    if (found == Pool().end()) return nullptr;
    std::unique_ptr<SslSocket> socket = std::move(found->second);
    Pool().erase(found);
    return socket;
}

void ForgetPooled(SslSocket& socket) {
    for (auto it = Pool().begin(); it != Pool().end(); ++it)
        if (it->second.get() == &socket) {
            std::unique_ptr<SslSocket> taken = std::move(it->second);
            Pool().erase(it);
            Retire(std::move(taken));
            return;
        }
}

PoolKey KeyOf(uint32_t address, int port, bool secure, bool verify,
              const std::optional<CertificatePair>& certificate, const String& host) {
    return {address, port, secure, verify, certificate ? certificate->pkcs12 : String(), host};
}

std::optional<CertificatePair> CertificateFor(std::string_view host, int port) {
    const auto& rules = CertificateRules();
    for (auto it = rules.rbegin(); it != rules.rend(); ++it)
        if (ClientCertRuleMatches(*it, host, port)) return it->pair;
    return std::nullopt;
}

// A plain connect that has not reached the server: the socket has no peer.
bool PlainConnectFailed(const SslSocket& socket) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    return getpeername(socket.descriptor(), reinterpret_cast<sockaddr*>(&peer), &size) != 0;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

// Counts the client's handlers on the stack; see RetiredSockets.
class HttpClientConnection::Frame {
  public:
    Frame() { ++active_frames; }
    ~Frame() { --active_frames; }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
};

void AddHttpClientCertificate(ClientCertRule rule) { CertificateRules().push_back(std::move(rule)); }

void ClearHttpClientCertificates() { CertificateRules().clear(); }

size_t HttpPooledSocketCount() { return Pool().size(); }

void CloseHttpSocketPool() {
    while (!Pool().empty()) {
        std::unique_ptr<SslSocket> socket = std::move(Pool().begin()->second);
        Pool().erase(Pool().begin());
        Retire(std::move(socket));
    }
}

HttpClientConnection::HttpClientConnection(bool persistent)
    : persistent_(persistent), description_(String("request")) {}

HttpClientConnection::~HttpClientConnection() {
    CancelResolve(this);
    Retire(std::move(socket_));
}

void HttpClientConnection::Start(HttpClientConnection* connection, const XmlNode& description,
                                 const String& body, HttpReplyHandler handler, void* data) {
    Frame frame;
    if (!connection) connection = new HttpClientConnection(false);
    HttpClientConnection& self = *connection;
    if (self.busy_ < 0) self.busy_ = 0;
    // Held until the end, so that closing the old request cannot free the connection.
    ++self.busy_;
    self.Close();
    self.retries_ = 0;
    self.body_ = String();
    self.parser_.Reset();
    self.content_ = String();
    self.partial_ = false;
    self.state_ = State::Start;

    HttpCookieStore::Load();
    self.handler_ = std::move(handler);
    self.data_ = data;
    self.description_.CopyFrom(&description);
    if (auto partial = self.description_.Find("partial_updates")) {
        self.partial_ = partial->Int() != 0;
        (void)self.description_.RemoveChild(partial);
    }
    if (!self.description_.Find("port")) self.description_.AddInt("port", 80);
    if (!self.description_.Find("secure")) self.description_.AddInt("secure", 0);
    if (self.description_.GetText("uri", "").IsEmpty()) (void)self.description_.PutText("uri", "/");
    self.body_ = body;
    self.Run();
    self.Release();
}

void HttpClientConnection::Close() {
    Frame frame;
    ++serial_;
    CancelResolve(this);
    Retire(std::move(socket_));
    state_ = State::Finished;
    if (!persistent_ && busy_ <= 0) delete this;
}

void HttpClientConnection::Abandon() {
    persistent_ = false;
    Close();
}

void HttpClientConnection::Release() {
    if (--busy_ <= 0 && !persistent_ && state_ == State::Finished) delete this;
}

void HttpClientConnection::Fail(int code, const char* text) {
    (void)parser_.header().PutInt("HTTP-code", code);
    (void)parser_.header().PutText("error-string", text);
    state_ = State::Deliver;
}

bool HttpClientConnection::HeaderIsSafe() const {
    for (const auto& child : description_.Children())
        if (HasLineBreak(child->Name().View()) || HasLineBreak(child->Text("").View())) return false;
    return true;
}

void HttpClientConnection::DropSocket() {
    if (socket_) socket_->user = nullptr;
    Retire(std::move(socket_));
}

void HttpClientConnection::Run() {
    Frame frame;
    ++busy_;
    while (true) {
        Log(LogCategory::Http, 4, "client(%p) | state(%d)", static_cast<void*>(this),
            static_cast<int>(state_));
        switch (state_) {
            case State::Start: {
                // A line break in the target or a header would let the caller's text write lines
                // of its own into the request.
                if (!HeaderIsSafe()) {
                    state_ = State::BadHeader;
                    break;
                }
                const String host = description_.GetText("host", "");
                const String uri = description_.GetText("uri", "/");
                if (body_.IsEmpty() &&
                    HttpCache::Lookup(host.View(), uri.View(), description_.GetText("cache_id", "").View(),
                                      parser_.header(), content_)) {
                    state_ = State::Deliver;
                    break;
                }
                state_ = State::Resolving;
                const uint32_t serial = serial_;
                const ResolveStart started = ResolveName(
                    this, host.View(), 1, [this](const ResolveAnswer& answer) { OnResolved(answer); });
                if (started == ResolveStart::NoResolver && serial == serial_) state_ = State::LookupError;
                break;
            }
            case State::Resolving:
            case State::Connecting:
            case State::Unused:
            case State::Waiting:
                if (state_ == State::Connecting && socket_ && socket_->state() == SslState::Established) {
                    if (!socket_->UsesTls() && PlainConnectFailed(*socket_)) {
                        // The server refused: the socket reported its writability before its error.
                        socket_->Close();
                        break;
                    }
                    request_text_ = String();
                    state_ = State::Send;
                    break;
                }
                Release();
                return;
            case State::Connect:
                StepConnect();
                break;
            case State::Send:
                if (request_text_.IsEmpty()) request_text_ = WriteRequest();
                if (!socket_) {
                    state_ = State::DroppedWriting;
                    break;
                }
                state_ = State::Waiting;
                parser_.Reset();
                content_ = String();
                socket_->Send(request_text_);
                break;
            case State::Complete: {
                retries_ = 0;
                const String uri = description_.GetText("uri", "/");
                HttpCookieStore::TakeFromReply(description_.GetText("host", "").View(),
                                               RequestDirectory(uri.View()).View(), parser_.header());
                state_ = State::Deliver;
                break;
            }
            case State::Deliver:
                StepDeliver();
                if (state_ != State::Finished) {
                    // The handler started another request on this connection, which runs on.
                    Release();
                    return;
                }
                break;
            case State::Finished:
                Release();
                return;
            case State::InvalidAddress:
                Fail(901, "Invalid address");
                break;
            case State::InvalidQuery:
                Fail(902, "Invalid DNS query");
                break;
            case State::LookupTimeout:
                Fail(903, "DNS timeout");
                break;
            case State::LookupError:
                Fail(904, "DNS error");
                break;
            case State::DroppedConnecting:
                if (retries_ < kMaxRetries) {
                    ++retries_;
                    state_ = State::Connect;
                } else {
                    Fail(905, "Connection dropped during connect");
                }
                break;
            case State::DroppedWriting:
                if (retries_ < kMaxRetries) {
                    ++retries_;
                    state_ = State::Connect;
                } else {
                    Fail(906, "Connection dropped during write");
                }
                break;
            case State::DroppedReading:
                if (partial_ || retries_ >= kMaxRetries) {
                    Fail(907, "Connection dropped during read");
                } else {
                    ++retries_;
                    state_ = State::Connect;
                }
                break;
            case State::BadHeader:
                Fail(908, "Bad request header");
                break;
            case State::ConnectionFailed:
                Fail(909, "Connection Failed");
                break;
            case State::ServerCertificate:
                Fail(910, "SSL Server certificate not verified");
                break;
            case State::ClientCertificate:
                Fail(911, "SSL Client certificate failed to load");
                break;
            case State::CertificateNotYetValid:
                Fail(912, "SSL Client certificate not yet valid");
                break;
            case State::CertificateExpired:
                Fail(913, "SSL Client certificate expired");
                break;
        }
    }
}

void HttpClientConnection::StepConnect() {
    DropSocket();
    const bool secure = description_.GetInt("secure", 0) != 0;
    const bool verify = description_.GetInt("verify_peer_certificate", 1) != 0;
    const int port = description_.GetInt("port", secure ? 443 : 80);
    const String host = description_.GetText("host", "");
    std::optional<CertificatePair> certificate = CertificateFor(host.View(), port);

    socket_ = TakeFromPool(KeyOf(address_, port, secure, verify, certificate, host));
    if (!socket_) {
        socket_ = std::make_unique<SslSocket>();
        socket_->Configure(address_, port, false, secure, verify, host);
        socket_->SetCertificate(certificate);
    }
    SslSocket& socket = *socket_;
    socket.user = this;
    socket.queue_empty_handler = nullptr;
    socket.connected_handler = [](SslSocket& s) { SocketConnected(s); };
    socket.data_handler = [](SslSocket& s, std::span<const uint8_t> bytes) { SocketData(s, bytes); };
    socket.closed_handler = [](SslSocket& s) { SocketClosed(s); };
    state_ = State::Connecting;
    if (socket.state() == SslState::Idle) socket.Connect();
}

void HttpClientConnection::StepDeliver() {
    XmlNode& header = parser_.header();
    const int code = header.GetInt("HTTP-code", 200);
    if (socket_) {
        if (header.GetText("Connection", "").EqualsNoCase(String("close"))) socket_->Close();
        if (socket_ && (code >= 900 || parser_.has_leftover() || !socket_->IsOpen())) DropSocket();
        if (socket_) {
            // Back to the pool, keyed as it was taken.
            const bool secure = description_.GetInt("secure", 0) != 0;
            const bool verify = description_.GetInt("verify_peer_certificate", 1) != 0;
            const int port = description_.GetInt("port", secure ? 443 : 80);
            const String host = description_.GetText("host", "");
            PoolKey key = KeyOf(address_, port, secure, verify, CertificateFor(host.View(), port), host);
            socket_->user = nullptr;
            if (Pool().count(key))
                Retire(std::move(socket_));
            else
                Pool().emplace(std::move(key), std::move(socket_));
        }
    }
    if (!partial_ && code == 200 && body_.IsEmpty() && !header.Find("content-cache-file"))
        HttpCache::Store(description_.GetText("host", "").View(), description_.GetText("uri", "/").View(),
                         description_.GetText("cache_id", "").View(), header, content_);
    const uint32_t serial = serial_;
    const String content = partial_ ? String() : content_;
    if (handler_) handler_(header, content, data_);
    if (serial == serial_) state_ = State::Finished;
}

void HttpClientConnection::OnResolved(const ResolveAnswer& answer) {
    Frame frame;
    if (!answer.context || state_ != State::Resolving) return;
    switch (answer.result) {
        case ResolveResult::Answered:
            if (answer.record_type == 1 && answer.data.size() >= 4) {
                uint32_t address = 0;
                std::memcpy(&address, answer.data.data(), 4);
                address_ = address;
                state_ = State::Connect;
            } else {
                state_ = State::InvalidQuery;
            }
            break;
        case ResolveResult::NoAnswer:
            state_ = State::InvalidAddress;
            break;
        case ResolveResult::TimedOut:
            state_ = State::LookupTimeout;
            break;
        case ResolveResult::NotSent:
            state_ = State::LookupError;
            break;
        default:
            return;
    }
    Run();
}

void HttpClientConnection::SocketConnected(SslSocket& socket) {
    Frame frame;
    auto* connection = static_cast<HttpClientConnection*>(socket.user);
    if (!connection || connection->socket_.get() != &socket) return;
    if (socket.state() == SslState::Established && socket.IsOpen())
        connection->Run();
    else
        connection->OnClosed(socket);
}

void HttpClientConnection::SocketData(SslSocket& socket, std::span<const uint8_t> bytes) {
    Frame frame;
    auto* connection = static_cast<HttpClientConnection*>(socket.user);
    if (!connection || connection->socket_.get() != &socket) return;
    connection->OnBytes(bytes);
}

void HttpClientConnection::SocketClosed(SslSocket& socket) {
    Frame frame;
    auto* connection = static_cast<HttpClientConnection*>(socket.user);
    if (connection && connection->socket_.get() == &socket) {
        connection->OnClosed(socket);
        return;
    }
    // An idle socket that its server closed.
    if (!connection) ForgetPooled(socket);
}

void HttpClientConnection::OnBytes(std::span<const uint8_t> bytes) {
    if (state_ != State::Waiting) return;
    ++busy_;
    const uint32_t serial = serial_;
    HttpReplyParser::Step step = parser_.Feed(bytes);
    for (const String& piece : step.pieces) {
        if (!partial_) {
            content_.Append(piece);
            continue;
        }
        if (handler_) handler_(parser_.header(), piece, data_);
        if (serial != serial_) return Release();
    }
    if (step.outcome == HttpReplyParser::Outcome::Bad) {
        state_ = State::BadHeader;
        Run();
    } else if (step.outcome == HttpReplyParser::Outcome::Complete) {
        state_ = State::Complete;
        Run();
    }
    Release();
}

void HttpClientConnection::OnClosed(SslSocket& socket) {
    const SslStatus status = socket.status();
    DropSocket();
    switch (state_) {
        case State::Connect:
        case State::Connecting:
            switch (status) {
                case SslStatus::PeerNotVerified:
                    state_ = State::ServerCertificate;
                    break;
                case SslStatus::CertificateUnusable:
                    state_ = State::ClientCertificate;
                    break;
                case SslStatus::CertificateNotYetValid:
                    state_ = State::CertificateNotYetValid;
                    break;
                case SslStatus::CertificateExpired:
                    state_ = State::CertificateExpired;
                    break;
                default:
                    // A refused or unreachable server: tried again, then 905.
                    state_ = State::DroppedConnecting;
                    break;
            }
            break;
        case State::Unused:
        case State::Send:
            state_ = State::DroppedWriting;
            break;
        case State::Waiting:
            state_ = parser_.header_complete() && parser_.content_length() == -1 && parser_.received() > 0
                         ? State::Complete
                         : State::DroppedReading;
            break;
        case State::Deliver:
            return;
        default:
            break;
    }
    Run();
}

String HttpClientConnection::WriteRequest() const {
    const XmlNode& d = description_;
    String text;
    String method = Trimmed(d.GetText("_Request-Action", ""));
    if (method.IsEmpty()) method = body_.IsEmpty() ? "GET" : "POST";
    text.AppendFormat("%s %s HTTP/1.1\r\n", method.Data(), d.GetText("uri", "/").Data());
    text.AppendFormat("Host: %s:%d\r\n", d.GetText("host", "").Data(), d.GetInt("port", 80));
    const String type = Trimmed(d.GetText("Content-Type", ""));
    if (!type.IsEmpty())
        text.AppendFormat("Content-Type: %s\r\n", type.Data());
    else if (!body_.IsEmpty())
        text.AppendFormat("Content-Type: %s\r\n", body_.View().starts_with(kMultipartMark)
                                                      ? kMultipartType
                                                      : "application/x-www-form-urlencoded");
    if (!body_.IsEmpty()) text.AppendFormat("Content-Length: %d\r\n", body_.Length());
    text.Append("Connection: Keep-Alive\r\n");
    text.AppendFormat("User-Agent: %s\r\n", kUserAgent);
    text.AppendFormat("Accept: %s\r\n", d.GetText("Accept", kDefaultAccept).Data());
    text.AppendFormat("Accept-Charset: %s\r\n", d.GetText("Accept-Charset", kDefaultCharset).Data());
    String language = GlobalDictionary().CurrentCode();
    if (language.IsEmpty()) language = "en/GB";
    text.AppendFormat("Accept-Language: %s\r\n", d.GetText("Accept-Language", language.Data()).Data());
    text.AppendFormat("O4-Serial: %d\r\n", ProgramSettings.GetInt("SerialNumber"));
    text.AppendFormat("O4-Workstation: %d\r\n", ThisTerminal.number);
    text.AppendFormat("O4-Employee: %d\r\n", std::max(0, CurrentEmployee()));
    text.AppendFormat("O4-Date: %s\r\n", FormatDateYmd(CurrentBusinessDay()).Data());
    for (const auto& child : d.Children()) {
        if (IsOwnName(child->Name().View())) continue;
        text.Append(child->Name()).Append(": ").Append(child->Text("")).Append("\r\n");
    }
    const String uri = d.GetText("uri", "/");
    text.Append(
        HttpCookieStore::HeaderFor(d.GetText("host", "").View(), RequestDirectory(uri.View()).View()));
    text.Append("\r\n");
    text.Append(body_);
    return text;
}

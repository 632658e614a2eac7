#pragma once
// A TCP stream with an optional TLS session and a queue of bytes to send. Without TLS the same
// record is a plain stream, so one code path serves HTTP and HTTPS. Reading, writing and the
// non-blocking handshake run as scheduler processes; every failure is logged and closes the socket,
// and the owner learns of it from the connected or closed callback and from status().
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "foundation/scheduler/scheduler.h"
#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"
#include "net/socket/tcp_socket.h"

struct ssl_st;
struct ssl_session_st;
struct x509_st;
class SslServer;

// A PKCS#12 bundle and the password that opens it.
struct CertificatePair {
    String pkcs12;
    String password;
};

enum class SslStatus : uint8_t {
    Good = 0,
    PeerNotVerified = 2,
    CertificateUnusable = 3,
    CertificateNotYetValid = 4,
    CertificateExpired = 5,
};

enum class SslState : uint8_t { Idle = 0, Handshaking = 1, Established = 2 };

class SslSocket {
  public:
    using Handler = std::function<void(SslSocket&)>;
    using DataHandler = std::function<void(SslSocket&, std::span<const uint8_t>)>;

    SslSocket();
    ~SslSocket();
    SslSocket(const SslSocket&) = delete;
    SslSocket& operator=(const SslSocket&) = delete;

    // ---- Client side ----
    // Closes the socket and keeps what the next Connect uses; clears the TLS 1.0 retry.
    void Configure(uint32_t address, int port, bool blocking, bool use_tls, bool verify_peer,
                   const String& host_name);
    // The client certificate offered at the next handshake (null: none).
    void SetCertificate(std::optional<CertificatePair> pair) { certificate_ = std::move(pair); }
    // Connects and starts the handshake; the connected callback runs when it ends either way.
    void Connect();
    // Turns an established plain stream into a TLS one (a protocol's upgrade command): the
    // connected callback runs again when the handshake ends either way. False, changing nothing,
    // when the stream is not an established plain one.
    [[nodiscard]] bool StartTls();

    // ---- Both sides ----
    // Queues bytes; they leave as the socket becomes writable.
    void Send(const String& bytes);
    void SendBytes(std::span<const uint8_t> bytes);
    bool HasPending() const { return !queue_.empty(); }
    // True at once when TLS holds decrypted bytes, else the descriptor's readiness (1, 0, -1).
    int WaitReadable(int milliseconds) const;
    void Close() { tcp_.Close(); }
    // "(handle N) (a.b.c.d:port) (host)" for log lines.
    String Description() const;

    bool IsOpen() const { return tcp_.IsOpen(); }
    SslState state() const { return state_; }
    SslStatus status() const { return status_; }
    bool UsesTls() const { return use_tls_; }
    // The handshake continued a session of an earlier connection.
    bool ResumedSession() const;
    TcpSocket& tcp() { return tcp_; }
    int descriptor() const { return tcp_.descriptor(); }
    // The client's certificate as a tree (server side, when one was presented).
    const XmlNode* PeerCertificate() const { return peer_certificate_.get(); }
    SslServer* server() const { return server_; }

    // Keeps a session the library hands over (it now belongs to the cache).
    void KeepSession(ssl_session_st* session);

    void* user = nullptr;
    Handler connected_handler;  // handshake ended (check IsOpen and status)
    DataHandler data_handler;
    Handler queue_empty_handler;
    // On a server's socket: set by whoever takes the socket over, and then called in place of
    // the server's close handler.
    Handler closed_handler;

  private:
    friend class SslServer;
    enum class Operation : uint8_t { Read, Write, Connect, Accept };

    void Reset();
    void StartHandshakeProcess(ProcessCallback step, const char* name, WatchDirection direction);
    bool PrepareClientSession();
    bool PrepareServerSession(const SslServer& server);
    [[nodiscard]] bool LoadCertificate(const CertificatePair& pair);
    void FinishClientHandshake();
    void FinishServerHandshake();
    void StartEstablished();
    void StartWriting();
    void ArmRead(WatchDirection direction);
    void ArmWrite(WatchDirection direction);
    // Logs the failure of an operation (SSL_get_error's code) and closes the socket.
    void Fail(Operation operation, int code, int result);
    void OnPlainData(std::span<const uint8_t> bytes);
    void OnTcpClosed();
    void ShutdownTls();

    static bool ConnectStep(void* context);
    static bool AcceptStep(void* context);
    static bool ReadStep(void* context);
    static bool WriteStep(void* context);

    TcpSocket tcp_;
    bool retry_tls10_ = false;
    bool upgraded_ = false;  // TLS began inside the stream: no reconnecting retry
    ssl_st* ssl_ = nullptr;
    bool read_active_ = false;
    WatchDirection read_direction_ = WatchDirection::Readable;
    bool write_active_ = false;
    WatchDirection write_direction_ = WatchDirection::Writable;
    std::deque<String> queue_;
    uint32_t address_ = 0;
    int port_ = 0;
    bool blocking_ = false;
    bool use_tls_ = false;
    String host_name_;
    std::optional<CertificatePair> certificate_;
    String client_ca_;
    bool require_client_certificate_ = false;
    bool verify_peer_ = true;
    SslState state_ = SslState::Idle;
    SslStatus status_ = SslStatus::Good;
    SslServer* server_ = nullptr;
    std::unique_ptr<XmlNode> peer_certificate_;
    bool handed_to_owner_ = false;
    Handler release_handler_;
};

// The client context's new-session callback: 1 when the session was kept.
int KeepClientSession(ssl_st* ssl, ssl_session_st* session);

// The tree of an X.509 certificate: "certificate" with "version", "serialNumber", "issuer" and
// "subject" (their name parts), "validity" ("notBefore", "notAfter" as "YYYY-MM-DD HH:MM:SS") and,
// when present, "extensions" with "basic_constraints"/"CA".
XmlNode CertificateTree(x509_st* certificate);
// The certificate in text (PEM first, else DER), or null; the caller frees it with X509_free.
x509_st* ParseCertificate(std::string_view text);

// Whether a certificate name stands for the host: letters compare without regard to case, and a '*'
// may only be the whole leftmost label, where it stands for exactly one label of the host.
[[nodiscard]] bool CertificateNameMatches(std::string_view name, std::string_view host);
// Whether the peer's certificate names the host: its DNS alternative names, or its common name when
// it has none.
[[nodiscard]] bool HostMatchesCertificate(x509_st* certificate, const String& host);

// A rule that picks a client certificate: the host matches the pattern (* and ?, case-sensitive)
// and the port is the rule's, or the rule's port is -1.
struct ClientCertRule {
    CertificatePair pair;
    String host_pattern;
    int port = -1;
};
[[nodiscard]] bool ClientCertRuleMatches(const ClientCertRule& rule, std::string_view host, int port);

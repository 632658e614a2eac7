/*
 * Carries a byte stream over a TcpSocket, in TLS or plain, as client or accepted connection,
 * together with the certificate helpers this needs. Connect or SslServer::Accept leads to
 * ConnectStep or AcceptStep, which repeat until the handshake is done; StartEstablished then arms
 * reading and sends what was queued meanwhile. TLS data moves through ReadStep and WriteStep,
 * while plain data arrives through OnPlainData. A failed TLS call ends in Fail unless ConnectStep
 * dials again. When the TCP socket closes, ShutdownTls runs first and OnTcpClosed last.
 */
#include "net/tls/ssl_socket.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <utility>

#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/text/wildcard.h"
#include "foundation/time/clocks.h"
#include "net/tls/ssl_server.h"
#include "net/tls/tls_context.h"

namespace {

// No TLS record carries more than 16384 bytes of plain data, so one SSL_read can empty a record
// and leave nothing of it inside the library, where the descriptor would not show it.
constexpr int kTlsReadSize = 16384;

// Sessions of earlier connections, by port and host name, offered again to the same server.
std::map<std::pair<int, String>, SSL_SESSION*>& SessionCache() {
    // An entry owns one reference to its session: KeepSession puts it in and ForgetSession gives
    // it back. The key has no address, so two addresses under one name and port share an entry.
    static std::map<std::pair<int, String>, SSL_SESSION*> cache;
    return cache;
}

void ForgetSession(int port, const String& host) {
    auto found = SessionCache().find({port, host});
    if (found == SessionCache().end()) return;
    SSL_SESSION_free(found->second);
    SessionCache().erase(found);
}

// What the log says when an operation fails, one row per operation in the order of
// SslSocket::Operation; each text takes the socket's description last.
struct FailureTexts {
    const char* operation;
    const char* ssl;
    const char* x509_lookup;
    const char* unexpected_eof;
    const char* syscall_errno;  // errno first
    const char* remotely_closed;
    const char* both_closed;
    const char* locally_closed;
    const char* closed;
    const char* want_connect;  // none for the connect itself
    const char* want_accept;   // none for the accept itself
};

// Fail picks the row by the number of the Operation and uses the texts as formats, so the rows
// must keep that order and the placeholders must match its arguments. A null text is not logged.
constexpr FailureTexts kFailureTexts[] = {
    {"SSL_read", "SSL_read: ERROR_SSL. %s", "SSL_read: ERROR_WANT_X509_LOOKUP. %s",
     "SSL_read: ERROR_SYSCALL received unexpected EOF. %s", "SSL_read: ERROR_SYSCALL errno %d. %s",
     "SSL_read: connection remotely closed. %s", "SSL_read: connection locally and remotely closed. %s",
     "SSL_read: connection locally closed. %s", "SSL_read: connection closed. %s",
     "SSL_read: SSL_ERROR_WANT_CONNECT. %s", "SSL_read: SSL_ERROR_WANT_ACCEPT. %s"},
    {"SSL_write", "SSL_write: ERROR_SSL. %s", "SSL_write: ERROR_WANT_X509_LOOKUP. %s",
     "SSL_write: ERROR_SYSCALL received unexpected EOF. %s", "SSL_write: ERROR_SYSCALL errno %d. %s",
     "SSL_write: connection remotely closed. %s", "SSL_write: connection locally and remotely closed. %s",
     "SSL_write: connection locally closed. %s", "SSL_write: connection closed. %s",
     "SSL_write: SSL_ERROR_WANT_CONNECT. %s", "SSL_write: SSL_ERROR_WANT_ACCEPT. %s"},
    {"SSL_connect", "SSL_connect: ERROR_SSL. %s", "SSL_connect: ERROR_WANT_X509_LOOKUP. %s",
     "SSL_connect: ERROR_SYSCALL received unexpected EOF. %s", "SSL_connect: ERROR_SYSCALL errno %d. %s",
     "SSL_connect: connection remotely closed. %s", "SSL_connect: connection locally and remotely closed. %s",
     "SSL_connect: connection locally closed. %s", "SSL_connect: connection closed. %s", nullptr,
     "SSL_connect: SSL_ERROR_WANT_ACCEPT. %s"},
    {"SSL_accept", "SSL_accept: ERROR_SSL. %s", "SSL_accept: ERROR_WANT_X509_LOOKUP. %s",
     "SSL_accept: ERROR_SYSCALL received unexpected EOF. %s", "SSL_accept: ERROR_SYSCALL errno %d. %s",
     "SSL_accept: connection remotely closed. %s", "SSL_accept: connection locally and remotely closed. %s",
     "SSL_accept: connection locally closed. %s", "SSL_accept: connection closed. %s",
     "SSL_accept: SSL_ERROR_WANT_CONNECT. %s", nullptr},
};

String AsnTimeText(const ASN1_TIME* time) {
    tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1) return String();
    // tm counts years from 1900 and months from 0, so 124 and 8 become 2024-09. The zero padding
    // makes the texts sort like dates: without it 2024-9-30 would come after 2024-10-01.
    return String::Format("%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                          parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

// Adds the first entry of each listed kind and no element for a kind the name lacks. The search
// starts from index -1, which stands before the first entry.
void AddNameParts(XmlNode& node, X509_NAME* name) {
    static const std::pair<int, const char*> parts[] = {
        {NID_commonName, "commonName"},
        {NID_organizationalUnitName, "organizationalUnitName"},
        {NID_organizationName, "organizationName"},
        {NID_localityName, "localityName"},
        {NID_stateOrProvinceName, "stateOrProvinceName"},
        {NID_countryName, "countryName"},
        {NID_pkcs9_emailAddress, "emailAddress"},
    };
    for (auto [nid, label] : parts) {
        int index = X509_NAME_get_index_by_NID(name, nid, -1);
        if (index < 0) continue;
        unsigned char* utf8 = nullptr;
        int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
        if (length < 0) continue;
        node.AddText(label, String::FromBytes(utf8, length).Data());
        OPENSSL_free(utf8);
    }
}

// A serial number can be longer than the built-in integers, hence the way through BIGNUM. Each
// byte gives two digits, so 10 reads 0A; a failed conversion gives an empty text.
String SerialText(X509* certificate) {
    BIGNUM* number = ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr);
    char* hex = number ? BN_bn2hex(number) : nullptr;
    String text(hex ? hex : "");
    OPENSSL_free(hex);
    BN_free(number);
    return text;
}

// "yyyy-mm-dd hh:mm:ss" of now in UTC, as the certificate tree writes its dates: by the program's
// clock once it is set, which on a terminal of a network is the master's, else by the wall clock.
String UtcNowText() {
    const time_t now =
        static_cast<time_t>(ProgramClockIsSet() ? ProgramUtcSeconds() : RealtimeNanos() / 1000000000);
    tm parts{};
    // An empty text sorts before every date, so ValidityNow then answers not yet valid wherever a
    // start date is stated.
    if (!gmtime_r(&now, &parts)) return String();
    return String::Format("%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                          parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

// Whether the certificate holds now, as its tree states its validity; the dates are UTC texts of
// one form, so they compare as texts. A date the certificate does not state limits nothing.
SslStatus ValidityNow(x509_st* certificate) {
    XmlNode document;
    XmlNode tree = CertificateTree(certificate);
    document.AppendCopy(&tree);
    const String not_before = document.GetText("certificate.validity.notBefore", "");
    const String not_after = document.GetText("certificate.validity.notAfter", "");
    const String now = UtcNowText();
    // Both limits are inclusive: at exactly notBefore or notAfter the certificate still counts as
    // good.
    if (!not_before.IsEmpty() && now.View() < not_before.View()) return SslStatus::CertificateNotYetValid;
    if (!not_after.IsEmpty() && now.View() > not_after.View()) return SslStatus::CertificateExpired;
    return SslStatus::Good;
}

}  // namespace

bool CertificateNameMatches(std::string_view name, std::string_view host) {
    auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    if (name.empty() || host.empty()) return false;
    // A star anywhere but as the whole first label, as in w*.shop.test, makes the name match
    // nothing.
    if (!name.starts_with("*.")) return name.find('*') == std::string_view::npos && same(name, host);
    // "*.rest": the host is one label of its own followed by the rest.
    const std::string_view rest = name.substr(2);
    if (rest.empty() || rest.find('*') != std::string_view::npos) return false;
    const size_t dot = host.find('.');
    return dot != std::string_view::npos && dot > 0 && same(host.substr(dot + 1), rest);
}

// The DNS names of the alternative-name extension come first; the common name counts only for a
// certificate that has no DNS name at all. Without the extension names is null, which skips the
// loop.
bool HostMatchesCertificate(X509* certificate, const String& host) {
    auto* names =
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    bool has_dns_name = false;
    bool matched = false;
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names) && !matched; ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name->type != GEN_DNS) continue;
        // Set before the NUL test, so that even a rejected name keeps the common name from being
        // consulted.
        has_dns_name = true;
        const char* text = reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName));
        int length = ASN1_STRING_length(name->d.dNSName);
        // A name with an embedded NUL would read as a shorter one: it names nothing.
        if (std::string_view(text, length).find('\0') != std::string_view::npos) continue;
        matched = CertificateNameMatches(std::string_view(text, length), host.View());
    }
    GENERAL_NAMES_free(names);
    if (has_dns_name) return matched;
    char common[256] = {};
    const int length =
        X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, common, sizeof common);
    // A missing common name gives a negative length, and a NUL inside the name makes strlen
    // smaller than length; both fail before the comparison.
    return length > 0 && static_cast<size_t>(length) == std::strlen(common) &&
           CertificateNameMatches(std::string_view(common, length), host.View());
}

// Follows the contract of OpenSSL's new-session callback: 1 means that the cache now owns the
// reference, 0 leaves it to the library to free. A session can arrive before FinishClientHandshake
// has checked the peer; that method removes it again if the check fails.
int KeepClientSession(ssl_st* ssl, ssl_session_st* session) {
    auto* socket = static_cast<SslSocket*>(SSL_get_app_data(ssl));
    if (!socket || socket->status() != SslStatus::Good || !SSL_SESSION_is_resumable(session)) return 0;
    socket->KeepSession(session);
    return 1;
}

void SslSocket::KeepSession(ssl_session_st* session) {
    // Releases the reference to an older session under the same key, which the assignment below
    // would otherwise lose.
    ForgetSession(port_, host_name_);
    SessionCache()[{port_, host_name_}] = session;
}

// Accepts PEM text or raw DER. The caller owns the result and frees it with X509_free; null means
// that neither form fitted.
x509_st* ParseCertificate(std::string_view text) {
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (certificate) return certificate;
    // The failed PEM attempt leaves entries in the thread's error queue, and a later SSL_get_error
    // on some connection would take them for its own.
    ERR_clear_error();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    certificate = d2i_X509(nullptr, &bytes, static_cast<long>(text.size()));
    ERR_clear_error();
    return certificate;
}

XmlNode CertificateTree(x509_st* certificate) {
    XmlNode root(String("certificate"));
    // The certificate stores its version counting from 0, so a version 3 certificate holds 2.
    root.AddInt("version", static_cast<int>(X509_get_version(certificate)) + 1);
    root.AddText("serialNumber", SerialText(certificate).Data());
    AddNameParts(*root.AddElement("issuer"), X509_get_issuer_name(certificate));
    AddNameParts(*root.AddElement("subject"), X509_get_subject_name(certificate));
    XmlNode* validity = root.AddElement("validity");
    validity->AddText("notBefore", AsnTimeText(X509_get0_notBefore(certificate)).Data());
    validity->AddText("notAfter", AsnTimeText(X509_get0_notAfter(certificate)).Data());
    if (X509_get_ext_count(certificate) > 0) {
        XmlNode* extensions = root.AddElement("extensions");
        // Each search continues after the index found before; -1 makes the first one start at the
        // beginning. An extension that cannot be decoded is passed over.
        int index = -1;
        while ((index = X509_get_ext_by_NID(certificate, NID_basic_constraints, index)) >= 0) {
            auto* constraints =
                static_cast<BASIC_CONSTRAINTS*>(X509V3_EXT_d2i(X509_get_ext(certificate, index)));
            if (!constraints) continue;
            extensions->AddElement("basic_constraints")->AddInt("CA", constraints->ca ? 1 : 0);
            BASIC_CONSTRAINTS_free(constraints);
        }
    }
    return root;
}

// Port -1 in the rule stands for every port: a rule with -1 fits 443 and 8443, one with 443 only
// the first.
bool ClientCertRuleMatches(const ClientCertRule& rule, std::string_view host, int port) {
    return WildcardMatch(rule.host_pattern.View(), host) && (rule.port == -1 || rule.port == port);
}

// TcpSocket::Close runs before_close_handler with the descriptor still open, so ShutdownTls can
// write to it, and closed_handler when its own cleanup is done.
SslSocket::SslSocket() {
    tcp_.user = this;
    tcp_.before_close_handler = [this](TcpSocket&) { ShutdownTls(); };
    tcp_.data_handler = [this](TcpSocket&, std::span<const uint8_t> bytes) { OnPlainData(bytes); };
    tcp_.closed_handler = [this](TcpSocket&) { OnTcpClosed(); };
}

SslSocket::~SslSocket() {
    // With these two cleared, neither the owner nor the server hears of the close; otherwise
    // Release would run on an object that is half destroyed.
    tcp_.closed_handler = nullptr;
    release_handler_ = nullptr;
    tcp_.Close();
    // Needed when the TCP socket was closed already, since its Close then returns without calling
    // before_close_handler.
    ShutdownTls();
}

String SslSocket::Description() const {
    String text;
    if (tcp_.IsOpen()) text.AppendFormat("(handle %d) ", tcp_.descriptor());
    in_addr address{address_};
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, dotted, sizeof dotted);
    text.AppendFormat("(%s:%d)", dotted, port_);
    if (!host_name_.IsEmpty() && host_name_ != std::string_view(dotted))
        text.AppendFormat(" (%s)", host_name_.Data());
    return text;
}

// Only stores the target; Connect does the dialling. The old connection is closed first, while its
// address and name are still there for the log. Clearing retry_tls10_ gives the new target a first
// attempt with the normal protocol range.
void SslSocket::Configure(uint32_t address, int port, bool blocking, bool use_tls, bool verify_peer,
                          const String& host_name) {
    Close();
    address_ = address;
    port_ = port;
    blocking_ = blocking;
    use_tls_ = use_tls;
    verify_peer_ = verify_peer;
    host_name_ = host_name;
    retry_tls10_ = false;
    upgraded_ = false;
}

// Empties the queue, so bytes passed to Send before Connect are dropped. retry_tls10_ is not
// touched, because ConnectStep sets it just before it calls Connect again.
void SslSocket::Reset() {
    ShutdownTls();
    queue_.clear();
    status_ = SslStatus::Good;
    peer_certificate_.reset();
}

void SslSocket::Connect() {
    Reset();
    if (!tcp_.Connect(address_, port_, blocking_)) {
        // The connected handler runs on failure too; it can tell the cases apart by the state,
        // which Reset has left at Idle.
        if (connected_handler) connected_handler(*this);
        return;
    }
    state_ = SslState::Handshaking;
    if (use_tls_) {
        // Readability belongs to the TLS steps from here on.
        tcp_.EnableRead(false);
        // On false the socket has been closed and the handler told already, so no handshake may
        // start.
        if (!PrepareClientSession()) return;
    }
    StartHandshakeProcess(ConnectStep, "SSL Socket Connect Possible", WatchDirection::Writable);
}

// Turns an established plain stream into a TLS client on the same descriptor. False means that
// nothing was changed; true means only that the attempt was made, and connected_handler brings its
// outcome, also when the certificate could not be loaded.
bool SslSocket::StartTls() {
    if (use_tls_ || state_ != SslState::Established || !tcp_.IsOpen()) return false;
    use_tls_ = true;
    upgraded_ = true;
    state_ = SslState::Handshaking;
    tcp_.EnableRead(false);
    if (!PrepareClientSession()) return true;
    StartHandshakeProcess(ConnectStep, "SSL Socket Connect Possible", WatchDirection::Writable);
    return true;
}

// ConnectStep and AcceptStep unregister themselves on entry, so each further round of the
// handshake comes back here with the direction OpenSSL asked for.
void SslSocket::StartHandshakeProcess(ProcessCallback step, const char* name, WatchDirection direction) {
    RegisterProcess(name, step, this, kRunsWhenRestricted);
    SetProcessHandle(step, this, tcp_.descriptor(), direction);
}

bool SslSocket::PrepareClientSession() {
    ssl_ = SSL_new(ClientTlsContext());
    // KeepClientSession finds the socket through this pointer when the library delivers a session.
    SSL_set_app_data(ssl_, this);
    SSL_set_fd(ssl_, tcp_.descriptor());
    if (!host_name_.IsEmpty()) SSL_set_tlsext_host_name(ssl_, host_name_.Data());
    if (retry_tls10_) {
        Log(LogCategory::Net, 1, "SSL: TLS v1.2 failed. Now trying TLS v1.0 for '%s'", host_name_.Data());
        // Old servers speak nothing newer; only this session drops to the level that allows it.
        SSL_set_security_level(ssl_, 0);
        SSL_set_min_proto_version(ssl_, TLS1_VERSION);
        SSL_set_max_proto_version(ssl_, TLS1_VERSION);
    }
    if (certificate_ && !LoadCertificate(*certificate_)) {
        Close();
        if (connected_handler) connected_handler(*this);
        return false;
    }
    auto cached = SessionCache().find({port_, host_name_});
    // SSL_set_session takes a reference of its own, so the cache entry stays valid. A server that
    // does not accept the session makes a full handshake instead.
    if (cached != SessionCache().end()) SSL_set_session(ssl_, cached->second);
    return true;
}

// Puts the certificate, key and chain of the bundle into ssl_, which must exist already. The first
// test that fails sets status_ and skips the later ones. Once the bundle has been decoded, success
// and failure share one end, where the parsed objects are freed.
bool SslSocket::LoadCertificate(const CertificatePair& pair) {
    String description = Description();
    const auto* bytes = reinterpret_cast<const unsigned char*>(pair.pkcs12.Data());
    PKCS12* bundle = d2i_PKCS12(nullptr, &bytes, pair.pkcs12.Length());
    if (!bundle) {
        Log(LogCategory::Net, 1, "SSL ERROR: failed to load pkcs12. %s", description.Data());
        status_ = SslStatus::CertificateUnusable;
        ERR_clear_error();
        return false;
    }
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    bool parsed = PKCS12_parse(bundle, pair.password.Data(), &key, &certificate, &chain) == 1 && certificate;
    PKCS12_free(bundle);
    bool loaded = false;
    const SslStatus validity = parsed ? ValidityNow(certificate) : SslStatus::CertificateUnusable;
    if (!parsed) {
        Log(LogCategory::Net, 1, "SSL ERROR: failed to parse pkcs12. %s'", description.Data());
        status_ = SslStatus::CertificateUnusable;
    } else if (validity == SslStatus::CertificateNotYetValid) {
        Log(LogCategory::Net, 1, "SSL ERROR: certificate not yet valid. %s", description.Data());
        status_ = SslStatus::CertificateNotYetValid;
    } else if (validity == SslStatus::CertificateExpired) {
        Log(LogCategory::Net, 1, "SSL ERROR: certificate is expired. %s", description.Data());
        status_ = SslStatus::CertificateExpired;
    } else if (SSL_use_certificate(ssl_, certificate) != 1) {
        Log(LogCategory::Net, 1, "SSL ERROR: failed to use certificate. %s", description.Data());
        status_ = SslStatus::CertificateUnusable;
    } else if (SSL_use_PrivateKey(ssl_, key) != 1) {
        Log(LogCategory::Net, 1, "SSL ERROR: failed to use private key. %s", description.Data());
        status_ = SslStatus::CertificateUnusable;
    } else if (SSL_check_private_key(ssl_) != 1) {
        Log(LogCategory::Net, 1, "SSL ERROR: incompatible private key and certificate. %s",
            description.Data());
        status_ = SslStatus::CertificateUnusable;
    } else {
        // SSL_add1_chain_cert takes its own reference to each certificate, so the chain can be
        // freed below. chain is null when the bundle has none.
        for (int i = 0; chain && i < sk_X509_num(chain); ++i)
            SSL_add1_chain_cert(ssl_, sk_X509_value(chain, i));
        Log(LogCategory::Net, 2, "SSL: successfully loaded private key and certificate. %s",
            description.Data());
        loaded = true;
    }
    EVP_PKEY_free(key);
    X509_free(certificate);
    sk_X509_pop_free(chain, X509_free);
    ERR_clear_error();
    return loaded;
}

bool SslSocket::ConnectStep(void* context) {
    auto& socket = *static_cast<SslSocket*>(context);
    UnregisterProcess(ConnectStep, context);
    if (!socket.tcp_.IsOpen()) return true;
    if (!socket.use_tls_) {
        Log(LogCategory::Net, 1, "SSL: successfully established non SSL tunnel. %s",
            socket.Description().Data());
        // Comes before the handler, because a Send from there would find the state still
        // Handshaking and only queue its bytes.
        socket.StartEstablished();
        if (socket.connected_handler) socket.connected_handler(socket);
        return true;
    }
    int result = SSL_connect(socket.ssl_);
    if (result == 1) {
        socket.FinishClientHandshake();
        return true;
    }
    int code = SSL_get_error(socket.ssl_, result);
    // The handshake is only waiting for the other side or for room to send. The direction must
    // follow the code, since waiting for the wrong one could stall the handshake or make it spin.
    if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) {
        socket.StartHandshakeProcess(
            ConnectStep, "SSL Socket Connect Possible",
            code == SSL_ERROR_WANT_READ ? WatchDirection::Readable : WatchDirection::Writable);
        return true;
    }
    // A peer that drops the line during the hello: the library reports it as an end of stream.
    bool unexpected_end =
        (code == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 && result == 0) ||
        code == SSL_ERROR_ZERO_RETURN ||
        (code == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING);
    // A stream upgraded in place cannot be dialled again for an older protocol.
    bool retry = unexpected_end && !socket.retry_tls10_ && !socket.upgraded_;
    // At most one retry follows: the first lost line finds retry_tls10_ false, the second finds it
    // true and ends in Fail.
    if (!retry) {
        // Copied first, because Fail closes the socket and the close handlers may change or clear
        // the member.
        Handler connected = socket.connected_handler;
        socket.Fail(Operation::Connect, code, result);
        if (connected) connected(socket);
        return true;
    }
    // Errors of the lost attempt must not be read as those of the next one.
    ERR_clear_error();
    socket.retry_tls10_ = true;
    socket.tcp_.Close();
    socket.Connect();
    return true;
}

void SslSocket::FinishClientHandshake() {
    String description = Description();
    Log(LogCategory::Net, 1, "SSL: successfully established SSL tunnel. %s", description.Data());
    if (SSL_session_reused(ssl_))
        Log(LogCategory::Net, 1, "SSL: successfully continued ssl session for '%s'", host_name_.Data());
    if (verify_peer_) {
        X509* peer = SSL_get1_peer_certificate(ssl_);
        long verified = SSL_get_verify_result(ssl_);
        // Tested before the verify result, because SSL_get_verify_result also answers X509_V_OK
        // when the peer sent no certificate. A peer has to pass all three tests, presence, chain
        // and name; the first that fails sets PeerNotVerified.
        if (!peer) {
            Log(LogCategory::Net, 1, "SSL: No peer certificate. %s", description.Data());
            status_ = SslStatus::PeerNotVerified;
        } else if (verified != X509_V_OK) {
            Log(LogCategory::Net, 2, "SSL WARNING: Peer certificate is not verified (Error code: %ld). %s",
                verified, description.Data());
            status_ = SslStatus::PeerNotVerified;
        } else if (HostMatchesCertificate(peer, host_name_)) {
            Log(LogCategory::Net, 1, "SSL: Peer certificate is verified. %s", description.Data());
        } else {
            char common[256] = {};
            X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, common, sizeof common);
            Log(LogCategory::Net, 1,
                "SSL WARNING: Mismatch hostname (%s) and common name of certificate (%s). %s",
                host_name_.Data(), common, description.Data());
            status_ = SslStatus::PeerNotVerified;
        }
        X509_free(peer);
    }
    // The library hands the session over as it arrives (after the handshake under TLS 1.3); one
    // of a peer that failed the checks is not offered again.
    if (status_ != SslStatus::Good) ForgetSession(port_, host_name_);
    Handler connected = connected_handler;
    StartEstablished();
    // StartEstablished has only registered the read and write steps. Closing here removes them
    // before they run, so queued bytes do not reach a peer that failed the checks, and the handler
    // gets a closed socket whose status_ names the reason.
    if (status_ != SslStatus::Good) Close();
    if (connected) connected(*this);
}

bool SslSocket::PrepareServerSession(const SslServer& server) {
    ssl_ = SSL_new(ServerTlsContext());
    SSL_set_fd(ssl_, tcp_.descriptor());
    if (certificate_ && !LoadCertificate(*certificate_)) return false;
    if (!certificate_) {
        status_ = SslStatus::CertificateUnusable;
        return false;
    }
    if (!client_ca_.IsEmpty()) {
        if (X509* authority = ParseCertificate(client_ca_.View())) {
            SSL_add_client_CA(ssl_, authority);
            X509_STORE_add_cert(SSL_CTX_get_cert_store(ServerTlsContext()), authority);
            X509_free(authority);
            ERR_clear_error();
        }
        // SSL_VERIFY_PEER alone asks for a certificate but lets a client without one through; the
        // second flag makes that case fail the handshake.
        int mode = SSL_VERIFY_PEER | (require_client_certificate_ ? SSL_VERIFY_FAIL_IF_NO_PEER_CERT : 0);
        SSL_set_verify(ssl_, mode, VerifyClientCertificate);
    }
    return true;
}

bool SslSocket::AcceptStep(void* context) {
    auto& socket = *static_cast<SslSocket*>(context);
    UnregisterProcess(AcceptStep, context);
    if (!socket.tcp_.IsOpen()) return true;
    if (!socket.use_tls_) {
        Log(LogCategory::Net, 1, "SSL SERVER: successfully established non SSL tunnel. %s",
            socket.Description().Data());
        socket.FinishServerHandshake();
        return true;
    }
    int result = SSL_accept(socket.ssl_);
    if (result == 1) {
        if (X509* peer = SSL_get1_peer_certificate(socket.ssl_)) {
            socket.peer_certificate_ = std::make_unique<XmlNode>(CertificateTree(peer));
            X509_free(peer);
        }
        Log(LogCategory::Net, 1, "SSL SERVER: successfully established SSL tunnel. %s",
            socket.Description().Data());
        socket.FinishServerHandshake();
        return true;
    }
    int code = SSL_get_error(socket.ssl_, result);
    if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) {
        socket.StartHandshakeProcess(
            AcceptStep, "SSL Socket Accept Possible",
            code == SSL_ERROR_WANT_READ ? WatchDirection::Readable : WatchDirection::Writable);
        return true;
    }
    // The new-connection handler never learns of this socket: handed_to_owner_ is still false, so
    // Release drops it without calling close_handler.
    socket.Fail(Operation::Accept, code, result);
    return true;
}

void SslSocket::FinishServerHandshake() {
    StartEstablished();
    // The server hands the socket to its owner; nothing of this record is touched after that.
    if (connected_handler) connected_handler(*this);
}

// A plain stream is read by TcpSocket's own process, which SslServer::Accept had switched off; a
// TLS stream must be read through ReadStep, because its raw bytes are encrypted records. Bytes
// that Send queued during the handshake start to move here.
void SslSocket::StartEstablished() {
    state_ = SslState::Established;
    if (use_tls_)
        ArmRead(WatchDirection::Readable);
    else
        tcp_.EnableRead(true);
    if (!queue_.empty()) StartWriting();
}

// Registers the step on the first call and afterwards only changes the direction it waits for,
// since TLS may have to write before it can read on. read_active_ must agree with the
// registration, so ShutdownTls clears it when it unregisters the step.
void SslSocket::ArmRead(WatchDirection direction) {
    if (!read_active_) RegisterProcess("SSL Socket Data Available", ReadStep, this, kRunsWhenRestricted);
    read_active_ = true;
    read_direction_ = direction;
    SetProcessHandle(ReadStep, this, tcp_.descriptor(), direction);
}

// Works as ArmRead does, but WriteStep also clears the flag when the queue has drained, so an idle
// connection has no write process.
void SslSocket::ArmWrite(WatchDirection direction) {
    if (!write_active_) RegisterProcess("SSL Socket Write Possible", WriteStep, this, kRunsWhenRestricted);
    write_active_ = true;
    write_direction_ = direction;
    SetProcessHandle(WriteStep, this, tcp_.descriptor(), direction);
}

void SslSocket::Send(const String& bytes) {
    if (bytes.IsEmpty()) return;
    // A plain stream with nothing queued hands the bytes to the system at once, rather than after
    // a pass that waits for it to be writable; what it does not take is queued. With a drain handler
    // the bytes go through the queue, so that the handler runs from the scheduler, never from here.
    if (queue_.empty() && !write_active_ && state_ == SslState::Established && !use_tls_ && !ssl_ &&
        !queue_empty_handler && tcp_.IsOpen()) {
        const auto sent = tcp_.SendWithoutWaiting(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.Data()), bytes.Length()));
        if (sent.status == TcpSocket::SendStatus::Sent) {
            Log(LogCategory::Net, 4, "SSL sending %d bytes %s", static_cast<int>(sent.bytes),
                Description().Data());
            // With 1000 bytes offered and 600 taken, the last 400 go into the queue, and later
            // calls line up behind them, so the order holds.
            if (sent.bytes >= static_cast<size_t>(bytes.Length())) return;
            queue_.push_back(
                String::FromBytes(bytes.Data() + sent.bytes, bytes.Length() - static_cast<int>(sent.bytes)));
            StartWriting();
            return;
        }
        // Refused or broken: the queue's writer waits for the socket or reports the failure.
    }
    queue_.push_back(bytes);
    // Before the handshake is over the bytes only wait; StartEstablished starts the writer for
    // them.
    if (state_ == SslState::Established && !write_active_) StartWriting();
}

void SslSocket::SendBytes(std::span<const uint8_t> bytes) {
    Send(String::FromBytes(bytes.data(), static_cast<int>(bytes.size())));
}

void SslSocket::StartWriting() {
    if (tcp_.IsOpen()) ArmWrite(WatchDirection::Writable);
}

bool SslSocket::ResumedSession() const { return ssl_ && SSL_session_reused(ssl_) == 1; }

int SslSocket::WaitReadable(int milliseconds) const {
    // Bytes the library has already decrypted no longer make the descriptor readable, so a wait on
    // it could miss them.
    if (ssl_ && SSL_pending(ssl_) > 0) return 1;
    return tcp_.WaitReadable(milliseconds);
}

void SslSocket::OnPlainData(std::span<const uint8_t> bytes) {
    if (data_handler) data_handler(*this, bytes);
}

bool SslSocket::ReadStep(void* context) {
    auto& socket = *static_cast<SslSocket*>(context);
    if (!socket.ssl_ || !socket.tcp_.IsOpen()) return false;
    uint8_t buffer[kTlsReadSize];
    int result = SSL_read(socket.ssl_, buffer, sizeof buffer);
    if (result > 0) {
        if (socket.read_direction_ != WatchDirection::Readable) socket.ArmRead(WatchDirection::Readable);
        // The writer may have been waiting for incoming bytes that this read has just consumed;
        // left on readability, it could sleep with data still queued.
        if (socket.write_active_ && socket.write_direction_ != WatchDirection::Writable)
            socket.ArmWrite(WatchDirection::Writable);
        Log(LogCategory::Net, 4, "SSL receiving %d bytes. %s", result, socket.Description().Data());
        if (socket.data_handler) socket.data_handler(socket, std::span<const uint8_t>(buffer, result));
        return true;
    }
    int code = SSL_get_error(socket.ssl_, result);
    if (code == SSL_ERROR_WANT_READ) return false;
    if (code == SSL_ERROR_WANT_WRITE) {
        socket.ArmRead(WatchDirection::Writable);
        return false;
    }
    socket.Fail(Operation::Read, code, result);
    return true;
}

bool SslSocket::WriteStep(void* context) {
    auto& socket = *static_cast<SslSocket*>(context);
    while (!socket.queue_.empty() && socket.tcp_.IsOpen()) {
        String& front = socket.queue_.front();
        int written = 0;
        if (socket.ssl_) {
            // On a wait code the front string stays unchanged in the queue, because OpenSSL
            // requires the retry to offer the same bytes.
            int result = SSL_write(socket.ssl_, front.Data(), front.Length());
            if (result <= 0) {
                int code = SSL_get_error(socket.ssl_, result);
                if (code == SSL_ERROR_WANT_WRITE) return false;
                if (code == SSL_ERROR_WANT_READ) {
                    socket.ArmWrite(WatchDirection::Readable);
                    return false;
                }
                socket.Fail(Operation::Write, code, result);
                return true;
            }
            if (socket.write_direction_ != WatchDirection::Writable)
                socket.ArmWrite(WatchDirection::Writable);
            written = result;
        } else {
            auto sent = socket.tcp_.Send(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(front.Data()), front.Length()));
            if (sent.status == TcpSocket::SendStatus::WouldBlock) return false;
            if (sent.status != TcpSocket::SendStatus::Sent) {
                Log(LogCategory::Net, 1, "ERROR: Failed to write. %s", socket.Description().Data());
                socket.Close();
                return true;
            }
            written = static_cast<int>(sent.bytes);
        }
        Log(LogCategory::Net, 4, "SSL sending %d bytes %s", written, socket.Description().Data());
        // A write can stop short: 600 of 1000 bytes taken leaves a string of 400 at the front for
        // the next round.
        if (written >= front.Length())
            socket.queue_.pop_front();
        else
            front = String::FromBytes(front.Data() + written, front.Length() - written);
    }
    if (!socket.tcp_.IsOpen()) return true;
    // Unregistered and marked idle before the handler is called, because the handler may Send
    // more, which arms the writer anew. The other order would remove that new registration and
    // leave the bytes lying.
    UnregisterProcess(WriteStep, context);
    socket.write_active_ = false;
    if (socket.queue_empty_handler) socket.queue_empty_handler(socket);
    return true;
}

// Logs why a TLS call failed and closes the socket. code is SSL_get_error's answer for result; a
// code without a text still closes, only without a line in the log.
void SslSocket::Fail(Operation operation, int code, int result) {
    // Taken first: nothing that follows may replace the failed call's errno.
    const int error_number = errno;
    const FailureTexts& texts = kFailureTexts[static_cast<int>(operation)];
    const String description = Description();
    const char* text = nullptr;
    switch (code) {
        case SSL_ERROR_SSL:
            Log(LogCategory::Net, 2, texts.ssl, description.Data());
            while (unsigned long error = ERR_get_error()) {
                char reason[256];
                ERR_error_string_n(error, reason, sizeof reason);
                Log(LogCategory::Net, 3, "%s: %s %s", texts.operation, reason, description.Data());
            }
            break;
        case SSL_ERROR_WANT_X509_LOOKUP:
            text = texts.x509_lookup;
            break;
        case SSL_ERROR_SYSCALL:
            // An empty error queue and a result of 0 mean that the stream ended without a TLS
            // close notice; otherwise errno is logged.
            if (ERR_peek_error() == 0 && result == 0)
                text = texts.unexpected_eof;
            else
                Log(LogCategory::Net, 2, texts.syscall_errno, error_number, description.Data());
            break;
        case SSL_ERROR_ZERO_RETURN: {
            // The two flags show who has sent a close notice so far: received is the peer's, sent
            // is ours.
            const int shutdown = SSL_get_shutdown(ssl_);
            text = shutdown == SSL_RECEIVED_SHUTDOWN                         ? texts.remotely_closed
                   : shutdown == (SSL_RECEIVED_SHUTDOWN | SSL_SENT_SHUTDOWN) ? texts.both_closed
                   : shutdown == SSL_SENT_SHUTDOWN                           ? texts.locally_closed
                                                                             : texts.closed;
            break;
        }
        case SSL_ERROR_WANT_CONNECT:
            text = texts.want_connect;
            break;
        case SSL_ERROR_WANT_ACCEPT:
            text = texts.want_accept;
            break;
        default:
            break;
    }
    if (text) Log(LogCategory::Net, 2, text, description.Data());
    ERR_clear_error();
    // Comes last, since the close handlers may free this socket.
    Close();
}

// Stops the steps first, so that none can run with a freed ssl_, then ends the TLS session;
// closing the TCP socket is left to the caller. It can run several times for one connection, from
// Reset, before_close_handler and the destructor; after the first run ssl_ is null and the method
// ends early.
void SslSocket::ShutdownTls() {
    UnregisterProcess(ReadStep, this);
    UnregisterProcess(WriteStep, this);
    UnregisterProcess(ConnectStep, this);
    UnregisterProcess(AcceptStep, this);
    read_active_ = write_active_ = false;
    state_ = SslState::Idle;
    if (!ssl_) return;
    // Called once, so it sends our close notice but does not wait for the peer's.
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
    ssl_ = nullptr;
    ERR_clear_error();
    Log(LogCategory::Net, 1, "SSL: connection closed %s", Description().Data());
}

void SslSocket::OnTcpClosed() {
    // What was not sent belongs to the closed connection and must not go out on a later one.
    queue_.clear();
    // Last: an owner's handler may free this socket; a server frees its sockets only later.
    Handler own = closed_handler;
    Handler release = release_handler_;
    if (own) own(*this);
    // release is a local copy, so this test reads no member of a socket that its own handler may
    // have freed.
    if (release) release(*this);
}

#include "net/tls/ssl_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "net/socket/tcp_server.h"
#include "net/tls/ssl_server.h"
#include "net/tls/tls_context.h"
#include "support/fake_clock.h"
#include "support/temp_folder.h"

namespace {

const uint32_t kLoopback = htonl(0x7F000001);

// A self-signed certificate with the common name, valid from days_from..days_to around now.
struct TestCertificate {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    TestCertificate(const char* common_name, long days_from, long days_to, long serial = 4242) {
        key = EVP_RSA_gen(2048);
        certificate = X509_new();
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
        X509_gmtime_adj(X509_getm_notBefore(certificate), days_from * 86400);
        X509_gmtime_adj(X509_getm_notAfter(certificate), days_to * 86400);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Tills"),
                                   -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        X509_sign(certificate, key, EVP_sha256());
    }
    ~TestCertificate() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
    std::string Pem() const {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, certificate);
        char* data = nullptr;
        long length = BIO_get_mem_data(bio, &data);
        std::string text(data, length);
        BIO_free(bio);
        return text;
    }
    String Pkcs12(const char* password) const {
        PKCS12* bundle = PKCS12_create(password, "till", key, certificate, nullptr, 0, 0, 0, 0, 0);
        unsigned char* bytes = nullptr;
        int length = i2d_PKCS12(bundle, &bytes);
        String out = String::FromBytes(bytes, length);
        OPENSSL_free(bytes);
        PKCS12_free(bundle);
        return out;
    }
};

void RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) RunScheduler(10, true, Restriction::Restricted, "test");
}

// A TLS echo server on a free port with the certificate.
struct EchoServer {
    SslServer server;
    int accepted = 0;
    explicit EchoServer(const TestCertificate& certificate) {
        EXPECT_TRUE(server.SetCertificate(certificate.Pkcs12("pw"), "pw"));
        EXPECT_EQ(server.Listen(0, true), SslServer::ListenResult::Listening);
        server.new_connection_handler = [this](SslSocket&) { ++accepted; };
        server.data_handler = [](SslSocket& socket, std::span<const uint8_t> bytes) {
            socket.SendBytes(bytes);
        };
    }
};

struct Client {
    SslSocket socket;
    bool connected = false;
    std::string received;
    Client(int port, const char* host) {
        socket.Configure(kLoopback, port, false, true, true, String(host));
        socket.connected_handler = [this](SslSocket&) { connected = true; };
        socket.data_handler = [this](SslSocket&, std::span<const uint8_t> bytes) {
            received.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        };
    }
};

TEST(SslServer, RefusesToListenWithTlsButNoCertificateOrAWrongPassword) {
    SslServer server;
    EXPECT_EQ(server.Listen(0, true), SslServer::ListenResult::NoCertificate);
    EXPECT_FALSE(server.IsListening());
    TestCertificate certificate("pos.example", -1, 30);
    EXPECT_FALSE(server.SetCertificate(certificate.Pkcs12("right"), "wrong"));
    EXPECT_FALSE(server.SetCertificate(String("not a bundle"), "right"));
    EXPECT_FALSE(server.SetClientCA(true, String("not a certificate")));
    EXPECT_TRUE(server.SetClientCA(false, String()));
}

TEST(SslSocket, WildcardNameVerifiesTheHostAndASecondConnectionResumesTheSession) {
    TestCertificate certificate("*.example", -1, 30);
    X509_STORE_add_cert(SSL_CTX_get_cert_store(ClientTlsContext()), certificate.certificate);
    EchoServer echo(certificate);

    Client first(echo.server.LocalPort(), "pos.example");
    first.socket.Connect();
    RunUntil([&] { return first.connected; });
    ASSERT_TRUE(first.socket.IsOpen());
    EXPECT_EQ(first.socket.status(), SslStatus::Good);
    first.socket.Send(String("order 12"));
    RunUntil([&] { return first.received.size() >= 8; });
    EXPECT_EQ(first.received, "order 12");
    EXPECT_FALSE(first.socket.ResumedSession());

    Client second(echo.server.LocalPort(), "pos.example");
    second.socket.Connect();
    RunUntil([&] { return second.connected; });
    ASSERT_TRUE(second.socket.IsOpen());
    EXPECT_TRUE(second.socket.ResumedSession());

    // The same certificate does not name another host: the peer is refused after the handshake.
    Client other(echo.server.LocalPort(), "pos.elsewhere");
    other.socket.Connect();
    RunUntil([&] { return other.connected; });
    EXPECT_FALSE(other.socket.IsOpen());
    EXPECT_EQ(other.socket.status(), SslStatus::PeerNotVerified);
}

// A plain stream with nothing queued sends at once, without waiting for a pass; a reply too large for
// the system's buffer sends the rest as the socket drains, in order; and with a drain handler the
// bytes wait for the scheduler, which runs the handler once they are gone.
TEST(SslSocket, APlainStreamSendsAtOnceAndQueuesOnlyWhatTheSystemDoesNotTake) {
    SslServer server;
    ASSERT_EQ(server.Listen(0, false), SslServer::ListenResult::Listening);
    SslSocket* accepted = nullptr;
    server.new_connection_handler = [&](SslSocket& socket) { accepted = &socket; };
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.LocalPort()));
    address.sin_addr.s_addr = kLoopback;
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    RunUntil([&] { return accepted && accepted->state() == SslState::Established; });
    ASSERT_TRUE(accepted);
    std::string received;
    auto take = [&] {
        char buffer[65536];
        ssize_t got;
        while ((got = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) received.append(buffer, got);
    };

    accepted->Send(String("HTTP/1.1 200 OK\r\n\r\n"));
    EXPECT_FALSE(accepted->HasPending());
    take();
    EXPECT_EQ(received, "HTTP/1.1 200 OK\r\n\r\n");

    received.clear();
    std::string large(8 << 20, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 26);
    accepted->Send(String(large));
    accepted->Send(String("end"));
    EXPECT_TRUE(accepted->HasPending());
    RunUntil([&] {
        take();
        return received.size() >= large.size() + 3;
    });
    EXPECT_TRUE(received == large + "end") << received.size() << " bytes";

    received.clear();
    int drained = 0;
    accepted->queue_empty_handler = [&](SslSocket&) { ++drained; };
    accepted->Send(String("closing"));
    EXPECT_TRUE(accepted->HasPending());
    EXPECT_EQ(drained, 0);
    RunUntil([&] {
        take();
        return drained > 0 && received.size() >= 7;
    });
    EXPECT_EQ(received, "closing");
    EXPECT_EQ(drained, 1);
    ::close(client);
}

TEST(SslSocket, AServerThatDropsTheHelloGetsOneRetryLimitedToTls10) {
    TcpServer dropper;
    ASSERT_TRUE(dropper.Listen(0));
    int accepts = 0;
    dropper.accept_filter = [&](TcpServer&, int descriptor) {
        ++accepts;
        close(descriptor);
        return true;
    };
    Client client(dropper.LocalPort(), "old.example");
    int callbacks = 0;
    client.socket.connected_handler = [&](SslSocket&) { ++callbacks; };
    client.socket.Connect();
    RunUntil([&] { return callbacks > 0; });
    RunScheduler(50, false, Restriction::Restricted, "test");
    EXPECT_EQ(accepts, 2) << "the first attempt and one retry";
    EXPECT_EQ(callbacks, 1);
    EXPECT_FALSE(client.socket.IsOpen());
}

TEST(SslSocket, AnExpiredOrFutureClientCertificateIsNotOffered) {
    TestCertificate server_certificate("pos.example", -1, 30);
    EchoServer echo(server_certificate);
    struct Case {
        long from, to;
        SslStatus status;
    } cases[] = {{-30, -1, SslStatus::CertificateExpired}, {2, 30, SslStatus::CertificateNotYetValid}};
    for (const Case& c : cases) {
        TestCertificate mine("till-3", c.from, c.to);
        Client client(echo.server.LocalPort(), "pos.example");
        client.socket.SetCertificate(CertificatePair{mine.Pkcs12("pw"), String("pw")});
        client.socket.Connect();
        RunUntil([&] { return client.connected; });
        EXPECT_FALSE(client.socket.IsOpen());
        EXPECT_EQ(client.socket.status(), c.status);
    }
}

// A terminal of a network keeps the master's time, which need not be its own system clock's: a
// certificate is valid or not by the program's clock once it is set, and by the wall clock before.
TEST(SslSocket, ACertificateHoldsByTheProgramClock) {
    const int64_t now_ns = RealtimeNanos();
    constexpr int64_t kDayNs = 86400 * int64_t{1000000000};
    TestCertificate server_certificate("pos.example", -1, 30);
    EchoServer echo(server_certificate);
    TestCertificate mine("till-3", -1, 30);
    struct Case {
        const char* clock;
        std::optional<int64_t> program_utc_ns;
        SslStatus status;
    } cases[] = {
        {"a wall clock of 2023, no program clock", std::nullopt, SslStatus::CertificateNotYetValid},
        {"the program clock at the real now", now_ns, SslStatus::Good},
        {"the program clock two months on", now_ns + 60 * kDayNs, SslStatus::CertificateExpired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        FakeClock wall;
        if (c.program_utc_ns) SetProgramClock(*c.program_utc_ns, *c.program_utc_ns);
        SslSocket socket;
        bool connected = false;
        socket.Configure(kLoopback, echo.server.LocalPort(), false, true, false, String("pos.example"));
        socket.connected_handler = [&](SslSocket&) { connected = true; };
        socket.SetCertificate(CertificatePair{mine.Pkcs12("pw"), String("pw")});
        socket.Connect();
        RunUntil([&] { return connected; });
        EXPECT_EQ(socket.status(), c.status);
        EXPECT_EQ(socket.IsOpen(), c.status == SslStatus::Good);
        socket.Close();
        ClearProgramClock();
    }
}

// The server asks for a client certificate of its authority and takes only the serial numbers of
// the certificate files in files/ssl/server/.
TEST(SslServer, ClientCertificatesMustChainToTheAuthorityAndBePinned) {
    TempFolder site;
    char previous[4096];
    ASSERT_TRUE(getcwd(previous, sizeof previous));
    ASSERT_EQ(chdir(site.Path().c_str()), 0);
    TestCertificate pinned("till-1", -1, 30, 5001), unpinned("till-2", -1, 30, 5002),
        stranger("x", -1, 30, 5003);
    ASSERT_EQ(system("mkdir -p files/ssl/server"), 0);
    TempFolder::Write("files/ssl/server/till-1.pem", pinned.Pem());

    TestCertificate server_certificate("pos.example", -1, 30);
    struct Case {
        const TestCertificate* authority;
        const TestCertificate* client;
        bool accepted;
    } cases[] = {
        {&pinned, &pinned, true},       // chains and is pinned
        {&unpinned, &unpinned, false},  // chains, not pinned
        {&pinned, &stranger, false},    // does not chain
        {&pinned, nullptr, false},      // none presented, and one is required
    };
    for (const Case& c : cases) {
        EchoServer echo(server_certificate);
        ASSERT_TRUE(echo.server.SetClientCA(true, String(c.authority->Pem().c_str())));
        Client client(echo.server.LocalPort(), "pos.example");
        client.socket.connected_handler = nullptr;
        if (c.client) client.socket.SetCertificate(CertificatePair{c.client->Pkcs12("pw"), String("pw")});
        client.socket.Connect();
        client.socket.Send(String("ping"));
        RunUntil([&] { return echo.accepted > 0 || !client.socket.IsOpen(); });
        RunScheduler(50, false, Restriction::Restricted, "test");
        EXPECT_EQ(echo.accepted, c.accepted ? 1 : 0) << c.client;
    }
    ASSERT_EQ(chdir(previous), 0);
}

TEST(CertificateTree, HoldsTheNamesValidityAndVersion) {
    TestCertificate certificate("pos.example", -1, 30);
    XmlNode tree = CertificateTree(certificate.certificate);
    EXPECT_EQ(tree.GetInt("version", 0), 3);
    EXPECT_EQ(tree.GetText("serialNumber", ""), String("1092"));
    EXPECT_EQ(tree.GetText("subject.commonName", ""), String("pos.example"));
    EXPECT_EQ(tree.GetText("issuer.organizationName", ""), String("Tills"));
    EXPECT_EQ(tree.GetText("validity.notAfter", "").Length(), 19);
}

// A certificate with the common name and, when given, the DNS alternative names (comma-separated).
X509* NamedCertificate(const char* common_name, const char* dns_names) {
    X509* certificate = X509_new();
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    if (*dns_names) {
        std::string list;
        for (std::string_view rest = dns_names; !rest.empty();) {
            const size_t comma = rest.find(',');
            list += (list.empty() ? "DNS:" : ",DNS:") + std::string(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, list.c_str());
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    return certificate;
}

TEST(HostMatchesCertificate, NamesFollowTheRuleForCertificateNames) {
    struct Case {
        const char* common_name;
        const char* dns_names;
        const char* host;
        bool matches;
    } cases[] = {
        {"pos.example", "", "pos.example", true},
        {"Till.Example.com", "", "till.example.com", true},
        {"*.example", "", "pos.example", true},
        {"*.example.com", "", "TILL.example.com", true},
        {"*.example.com", "", "a.b.example.com", false},
        {"*.example.com", "", "example.com", false},
        {"*", "", "bank.example", false},
        {"*", "", "localhost", false},
        {"*example.com", "", "evilexample.com", false},
        {"till*.example.com", "", "till1.example.com", false},
        {"*.*.example", "", "a.b.example", false},
        {"w?w", "", "wxw", false},
        {"pos.example", "", "pos.example.evil", false},
        // With a DNS alternative name the common name no longer counts.
        {"pos.example", "other.example", "pos.example", false},
        {"pos.example", "other.example,*.shop.example", "till.shop.example", true},
        {"pos.example", "other.example,*.shop.example", "other.EXAMPLE", true},
    };
    for (const Case& c : cases) {
        X509* certificate = NamedCertificate(c.common_name, c.dns_names);
        EXPECT_EQ(HostMatchesCertificate(certificate, String(c.host)), c.matches)
            << c.common_name << " [" << c.dns_names << "] " << c.host;
        X509_free(certificate);
    }
}

TEST(ClientCertRule, HostPatternAndPort) {
    ClientCertRule rule{{}, String("*.shop.example"), -1};
    EXPECT_TRUE(ClientCertRuleMatches(rule, "till.shop.example", 443));
    EXPECT_FALSE(ClientCertRuleMatches(rule, "till.SHOP.example", 443));
    rule.port = 8443;
    EXPECT_FALSE(ClientCertRuleMatches(rule, "till.shop.example", 443));
    EXPECT_TRUE(ClientCertRuleMatches(rule, "till.shop.example", 8443));
}

}  // namespace

// STARTTLS against a mail server on loopback that upgrades the stream: the login goes out only
// inside TLS, and a server whose certificate is not trusted gets neither the login nor the message.
#include "integrations/messages/smtp_session.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/scheduler/scheduler.h"
#include "integrations/messages/message_services.h"
#include "net/tls/tls_context.h"

namespace {

// A self-signed certificate for 127.0.0.1.
struct Certificate {
    // The struct owns both handles: the default initialisers make them before the constructor body
    // fills in the certificate.
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* certificate = X509_new();
    explicit Certificate(long serial) {
        // The version field counts from zero, so 2 makes an X.509 version 3 certificate.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
        // The validity runs from 86400 s, one day, before now to 30 * 86400 = 2592000 s after it,
        // so a handshake right after construction already falls inside it.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -86400);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 30 * 86400);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer equals subject and the certificate's own key signs it, which makes it
        // self-signed. The signature covers the fields set above, so signing stays last: a field
        // changed afterwards would make it invalid.
        X509_set_issuer_name(certificate, name);
        X509_sign(certificate, key, EVP_sha256());
    }
    ~Certificate() {
        // X509_set_pubkey took a reference of its own, so freeing the certificate does not release
        // the one held in key.
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

// Speaks plain SMTP up to STARTTLS, then TLS; keeps the commands it read on each side.
class StartTlsServer {
  public:
    // The port is left at zero, so the system picks a free one and getsockname reads it back for
    // port(). The thread starts last: a client that connects before accept is reached waits in the
    // backlog.
    explicit StartTlsServer(const Certificate& certificate) : certificate_(certificate) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener_, 1), 0);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    // The shutdown wakes a thread still waiting in accept when no client came; without it the join
    // would block. The listener is closed after the join, because Serve uses it until then.
    ~StartTlsServer() {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    std::vector<std::string> plain, secure;

  private:
    // Takes a single connection and returns, so another session needs another server object.
    // Commands go to plain until STARTTLS, then to secure until QUIT, a failed read or a closed
    // stream.
    void Serve() {
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        // Ten seconds without data make a read fail, so a silent client ends Serve and lets the
        // destructor's join return.
        timeval limit{10, 0};
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        Write(connection, nullptr, "220 mail ready\r\n");
        std::string line;
        while (ReadLine(connection, nullptr, line)) {
            plain.push_back(line);
            // AUTH PLAIN is offered here too, so a client that logged in before the upgrade would
            // leave its AUTH line in plain.
            if (line.starts_with("EHLO"))
                Write(connection, nullptr, "250-mail\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n");
            if (line == "STARTTLS") break;
        }
        // The loop also ends when the client hangs up or times out; the last command is then
        // something else, and no handshake is tried.
        if (plain.empty() || plain.back() != "STARTTLS") return (void)close(connection);
        Write(connection, nullptr, "220 go ahead\r\n");
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context, certificate_.certificate);
        SSL_CTX_use_PrivateKey(context, certificate_.key);
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, connection);
        // A handshake that the client breaks off does not return 1, so the command loop is skipped
        // and secure stays empty.
        if (SSL_accept(ssl) == 1) {
            bool in_message = false;
            while (ReadLine(connection, ssl, line)) {
                // Message lines are dropped up to the single dot that ends them, and one
                // "(message)" entry stands for them, so the count of entries does not depend on
                // the body's length.
                if (in_message) {
                    if (line == ".") {
                        in_message = false;
                        secure.push_back("(message)");
                        Write(connection, ssl, "250 queued\r\n");
                    }
                    continue;
                }
                secure.push_back(line);
                if (line.starts_with("EHLO"))
                    Write(connection, ssl, "250 AUTH PLAIN\r\n");
                else if (line.starts_with("AUTH"))
                    Write(connection, ssl, "235 ok\r\n");
                else if (line == "DATA") {
                    in_message = true;
                    Write(connection, ssl, "354 go on\r\n");
                } else if (line == "QUIT") {
                    Write(connection, ssl, "221 bye\r\n");
                    break;
                } else {
                    Write(connection, ssl, "250 ok\r\n");
                }
            }
        }
        SSL_free(ssl);
        SSL_CTX_free(context);
        close(connection);
    }
    static void Write(int connection, SSL* ssl, const std::string& text) {
        if (ssl)
            SSL_write(ssl, text.data(), static_cast<int>(text.size()));
        else
            (void)send(connection, text.data(), text.size(), MSG_NOSIGNAL);
    }
    // Reads byte by byte so that nothing after the line feed is consumed: the bytes that follow
    // STARTTLS belong to the TLS handshake. Carriage returns are dropped; end of stream, error and
    // time-out all give false.
    static bool ReadLine(int connection, SSL* ssl, std::string& line) {
        line.clear();
        char c = 0;
        for (;;) {
            const long got = ssl ? SSL_read(ssl, &c, 1) : recv(connection, &c, 1, 0);
            if (got <= 0) return false;
            if (c == '\n') break;
            if (c != '\r') line.push_back(c);
        }
        return true;
    }

    // Held by reference, so the certificate has to outlive the server; the tests declare it
    // outside the server's block.
    const Certificate& certificate_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

EmailMessage Message(int port) {
    EmailMessage message;
    message.server = String("127.0.0.1");
    message.port = port;
    message.authenticate = true;
    message.security = String("tls");
    message.user = String("till@shop.test");
    message.password = String("s3cret");
    message.recipients = {String("boss@shop.test")};
    message.subject = String("Z report");
    message.body = String("<pre>total</pre>");
    return message;
}

// Drives the session from this thread for at most 1000 scheduler passes; without an outcome by
// then the result is TimedOut. The outcome is declared before the session, whose callback writes
// to it, and so is destroyed after it.
SmtpOutcome Send(int port) {
    std::optional<SmtpOutcome> outcome;
    SmtpSession session(Message(port), [&](SmtpOutcome o) { outcome = o; });
    session.Start();
    for (int i = 0; i < 1000 && !outcome; ++i) RunScheduler(10, true, Restriction::Restricted, "test");
    return outcome.value_or(SmtpOutcome::TimedOut);
}

TEST(SmtpSession, StartTlsCarriesTheLoginAndTheMessageInsideTls) {
    Certificate certificate(7001);
    // Being self-signed, the certificate is its own root, so putting it in the client context's
    // store is what makes the server trusted.
    X509_STORE_add_cert(SSL_CTX_get_cert_store(ClientTlsContext()), certificate.certificate);
    std::vector<std::string> plain, secure;
    {
        StartTlsServer server(certificate);
        EXPECT_EQ(Send(server.port()), SmtpOutcome::Sent);
        // Copied inside the block because the vectors go away with the server.
        plain = server.plain;
        secure = server.secure;
    }
    // Comparing the whole list shows that no login or message line preceded the upgrade.
    EXPECT_EQ(plain, (std::vector<std::string>{"EHLO orvanto", "STARTTLS"}));
    // The entries are indexed below, so a wrong count has to stop the test here. The message at
    // index 5 follows DATA at index 4.
    ASSERT_EQ(secure.size(), 7u);
    EXPECT_EQ(secure[0], "EHLO orvanto");
    EXPECT_TRUE(secure[1].starts_with("AUTH PLAIN "));
    EXPECT_EQ(secure[2], "MAIL FROM:<till@shop.test>");
    EXPECT_EQ(secure[5], "(message)");
}

TEST(SmtpSession, AnUntrustedCertificateGetsNeitherLoginNorMessage) {
    // Has its own key and serial and is not added to the store, so trust in the other test's
    // certificate does not extend to it.
    Certificate stranger(7002);
    std::vector<std::string> secure;
    {
        StartTlsServer server(stranger);
        EXPECT_NE(Send(server.port()), SmtpOutcome::Sent);
        secure = server.secure;
    }
    EXPECT_TRUE(secure.empty());
}

}  // namespace

#pragma once
// A listening socket whose accepted connections are SslSockets, with or without TLS. The server owns
// them: one that fails its handshake is dropped unseen; an established one is handed to the
// new-connection handler, delivers its bytes through the data handler, runs the close handler when
// it closes (unless its new owner set the socket's own) and is freed on the next scheduler pass, so
// a handler may close it from anywhere.
#include <memory>
#include <optional>
#include <vector>

#include "net/socket/tcp_server.h"
#include "net/tls/ssl_socket.h"

class SslServer {
  public:
    SslServer();
    ~SslServer();
    SslServer(const SslServer&) = delete;
    SslServer& operator=(const SslServer&) = delete;

    enum class ListenResult : uint8_t { Listening, Failed, NoCertificate };
    // With TLS and no certificate nothing listens.
    [[nodiscard]] ListenResult Listen(int port, bool use_tls);
    // True when the bundle opens with the password; it is then kept for every new connection.
    [[nodiscard]] bool SetCertificate(const String& pkcs12, const String& password);
    // Clients must present a certificate signed by this authority (empty text: no such demand);
    // with require set a client without one fails the handshake. False when the text is no
    // certificate.
    [[nodiscard]] bool SetClientCA(bool require, const String& certificate);
    void StopListening() { tcp_.StopListening(); }
    int LocalPort() const { return tcp_.LocalPort(); }
    bool IsListening() const { return tcp_.IsListening(); }
    // Closes the listener and every connection.
    void Close();
    size_t ConnectionCount() const { return sockets_.size(); }

    SslSocket::Handler new_connection_handler;
    SslSocket::DataHandler data_handler;
    SslSocket::Handler close_handler;
    void* user = nullptr;

  private:
    bool Accept(int descriptor);
    void Release(SslSocket& socket);
    static bool ReapStep(void* context);

    TcpServer tcp_;
    bool use_tls_ = false;
    std::optional<CertificatePair> certificate_;
    String client_ca_;
    bool require_client_certificate_ = false;
    std::vector<std::unique_ptr<SslSocket>> sockets_;
    std::vector<std::unique_ptr<SslSocket>> released_;
};

/*
 * Turns accepted descriptors into SslSockets and keeps them until they close. TcpServer passes a
 * descriptor to Accept, which copies the current settings into a new socket and starts AcceptStep;
 * once the handshake is done, the socket goes to the new-connection handler. When its TCP side
 * closes, Release moves it from sockets_ to released_, and ReapStep frees it in a later pass. The
 * delay is needed because Release runs inside a call on the very socket it releases.
 */
#include "net/tls/ssl_server.h"

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>

#include "foundation/scheduler/scheduler.h"

SslServer::SslServer() {
    tcp_.user = this;
    tcp_.accept_filter = [this](TcpServer&, int descriptor) { return Accept(descriptor); };
}

SslServer::~SslServer() {
    Close();
    // Close may just have registered the step; left in place, it would run with a server that no
    // longer exists.
    UnregisterProcess(ReapStep, this);
}

SslServer::ListenResult SslServer::Listen(int port, bool use_tls) {
    if (use_tls && !certificate_) return ListenResult::NoCertificate;
    use_tls_ = use_tls;
    return tcp_.Listen(port) ? ListenResult::Listening : ListenResult::Failed;
}

bool SslServer::SetCertificate(const String& pkcs12, const String& password) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(pkcs12.Data());
    PKCS12* bundle = d2i_PKCS12(nullptr, &bytes, pkcs12.Length());
    // Only the password is tested here; LoadCertificate checks dates and key for each connection.
    // A bundle that fails leaves the earlier certificate in use.
    bool opens = bundle && PKCS12_verify_mac(bundle, password.Data(), password.Length()) == 1;
    PKCS12_free(bundle);
    ERR_clear_error();
    if (!opens) return false;
    certificate_ = CertificatePair{pkcs12, password};
    return true;
}

bool SslServer::SetClientCA(bool require, const String& certificate) {
    if (certificate.IsEmpty()) {
        client_ca_ = String();
        require_client_certificate_ = false;
        return true;
    }
    X509* parsed = ParseCertificate(certificate.View());
    // A text that does not parse leaves the earlier authority and its demand in force.
    if (!parsed) return false;
    X509_free(parsed);
    client_ca_ = certificate;
    require_client_certificate_ = require;
    return true;
}

bool SslServer::Accept(int descriptor) {
    sockets_.push_back(std::make_unique<SslSocket>());
    SslSocket& socket = *sockets_.back();
    socket.server_ = this;
    socket.use_tls_ = use_tls_;
    socket.certificate_ = certificate_;
    socket.client_ca_ = client_ca_;
    socket.require_client_certificate_ = require_client_certificate_;
    socket.tcp_.Attach(descriptor);
    socket.tcp_.SetBlocking(false);
    socket.address_ = socket.tcp_.PeerAddress();
    socket.port_ = socket.tcp_.PeerPort();
    socket.state_ = SslState::Handshaking;
    socket.release_handler_ = [this](SslSocket& closed) { Release(closed); };
    if (use_tls_) {
        socket.tcp_.EnableRead(false);
        if (!socket.PrepareServerSession(*this)) {
            socket.Close();
            return true;
        }
    } else {
        // Bytes that arrive before the hand-over wait in the socket buffer.
        socket.tcp_.EnableRead(false);
    }
    socket.connected_handler = [this](SslSocket& ready) {
        ready.connected_handler = nullptr;
        ready.data_handler = [this](SslSocket& from, std::span<const uint8_t> bytes) {
            if (data_handler) data_handler(from, bytes);
        };
        // Set before the handler runs, so that a connection closed inside it is still reported to
        // close_handler.
        ready.handed_to_owner_ = true;
        if (new_connection_handler) new_connection_handler(ready);
    };
    // A TLS client speaks first, so the step waits for its hello. A plain connection only waits to
    // be writable, and is handed over from the scheduler rather than inside Accept.
    socket.StartHandshakeProcess(SslSocket::AcceptStep, "SSL Socket Accept Possible",
                                 use_tls_ ? WatchDirection::Readable : WatchDirection::Writable);
    return true;
}

void SslServer::Release(SslSocket& socket) {
    if (socket.handed_to_owner_ && !socket.closed_handler && close_handler) close_handler(socket);
    auto found =
        std::find_if(sockets_.begin(), sockets_.end(), [&](const auto& s) { return s.get() == &socket; });
    if (found == sockets_.end()) return;
    released_.push_back(std::move(*found));
    sockets_.erase(found);
    RegisterProcess("SSL Server Release", ReapStep, this, kRunsWhenRestricted | kIdleProcess);
}

bool SslServer::ReapStep(void* context) {
    auto& server = *static_cast<SslServer*>(context);
    // One run per registration: a later Release registers the step again.
    UnregisterProcess(ReapStep, context);
    server.released_.clear();
    return false;
}

void SslServer::Close() {
    tcp_.Close();
    while (!sockets_.empty()) {
        SslSocket* first = sockets_.front().get();
        first->Close();
        // Closing normally makes Release take the socket out of sockets_. One whose TCP side was
        // closed already triggers no Release, so it is moved here; otherwise the loop would never
        // end.
        if (!sockets_.empty() && sockets_.front().get() == first) {
            released_.push_back(std::move(sockets_.front()));
            sockets_.erase(sockets_.begin());
        }
    }
    if (!released_.empty())
        RegisterProcess("SSL Server Release", ReapStep, this, kRunsWhenRestricted | kIdleProcess);
}

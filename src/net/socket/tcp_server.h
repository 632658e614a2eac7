#pragma once
// A listening TCP socket that owns the streams it accepts: each lives in the client list until it
// closes, and is freed right after its close handler has run.
#include <functional>
#include <memory>
#include <vector>

#include "net/socket/tcp_socket.h"

class TcpServer {
  public:
    TcpServer() = default;
    ~TcpServer() { Close(); }
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Listens on every address at port (also true when already listening).
    bool Listen(int port);
    // Closes only the listening descriptor; accepted sockets stay.
    void StopListening();
    // Stops listening and closes every accepted socket.
    void Close();
    int LocalPort() const;
    bool IsListening() const { return descriptor_ >= 0; }
    int port() const { return port_; }

    const std::vector<std::unique_ptr<TcpSocket>>& clients() const { return clients_; }
    // True while the socket is one of the open accepted ones.
    bool Owns(const TcpSocket* socket) const;

    // True when it has taken over the accepted descriptor itself (no TcpSocket is made).
    std::function<bool(TcpServer&, int descriptor)> accept_filter;
    TcpSocket::Handler new_connection_handler;
    TcpSocket::DataHandler data_handler;
    // Called when an accepted socket closes, before it is freed.
    TcpSocket::Handler close_handler;
    void* user = nullptr;

  private:
    static bool AcceptStep(void* context);
    void Release(TcpSocket& socket);

    int descriptor_ = -1;
    int port_ = 0;
    std::vector<std::unique_ptr<TcpSocket>> clients_;
};

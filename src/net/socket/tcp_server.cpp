/*
 * Accepts connections from a scheduler process and keeps a TcpSocket for each one that
 * accept_filter does not take. Listen registers AcceptStep, which accepts one waiting connection a
 * run, hooks the new socket up to the server and announces it. When such a socket closes, its
 * closed_handler leads to Release, which tells the owner and then drops the socket. These hooks
 * refer to the server, so it must outlive its sockets; the destructor closes them.
 */
#include "net/socket/tcp_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"

bool TcpServer::Listen(int port) {
    if (descriptor_ >= 0) return true;
    int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return false;
    int on = 1;
    setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        listen(descriptor, 4) != 0) {
        // descriptor_ is not set yet, so Close cannot reach this one.
        close(descriptor);
        Close();
        return false;
    }
    descriptor_ = descriptor;
    // The port asked for: with 0 the system picks one, and LocalPort tells which.
    port_ = port;
    // AcceptStep must not block the scheduler when nobody is waiting.
    fcntl(descriptor_, F_SETFL, fcntl(descriptor_, F_GETFL) | O_NONBLOCK);
    RegisterProcess("Socket Server Listen", AcceptStep, this, kRunsWhenRestricted);
    SetProcessHandle(AcceptStep, this, descriptor_);
    return true;
}

void TcpServer::StopListening() {
    if (descriptor_ < 0) return;
    shutdown(descriptor_, SHUT_WR);
    close(descriptor_);
    UnregisterProcess(AcceptStep, this);
    descriptor_ = -1;
}

void TcpServer::Close() {
    StopListening();
    // Closing a client normally erases it through Release, so the loop takes the front anew each
    // time instead of iterating.
    while (!clients_.empty()) {
        TcpSocket* first = clients_.front().get();
        first->Close();
        // A socket whose close handler was cleared is still listed.
        if (!clients_.empty() && clients_.front().get() == first) clients_.erase(clients_.begin());
    }
}

int TcpServer::LocalPort() const {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (descriptor_ < 0 || getsockname(descriptor_, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return -1;
    return ntohs(local.sin_port);
}

bool TcpServer::Owns(const TcpSocket* socket) const {
    return std::any_of(clients_.begin(), clients_.end(),
                       [socket](const auto& c) { return c.get() == socket; });
}

bool TcpServer::AcceptStep(void* context) {
    auto& server = *static_cast<TcpServer*>(context);
    int descriptor = accept4(server.descriptor_, nullptr, nullptr, SOCK_CLOEXEC);
    if (descriptor < 0) return false;
    Log(LogCategory::Net, 1, "Client connect. Handle: %d", descriptor);
    if (server.accept_filter && server.accept_filter(server, descriptor)) return true;

    server.clients_.push_back(std::make_unique<TcpSocket>());
    TcpSocket& socket = *server.clients_.back();
    socket.server_ = &server;
    // Set before Attach, so the socket has its hooks from the moment it gets the descriptor.
    socket.closed_handler = [&server](TcpSocket& closed) { server.Release(closed); };
    socket.data_handler = [&server](TcpSocket& from, std::span<const uint8_t> bytes) {
        if (server.data_handler) server.data_handler(from, bytes);
    };
    socket.Attach(descriptor);
    if (server.new_connection_handler) server.new_connection_handler(socket);
    return true;
}

void TcpServer::Release(TcpSocket& socket) {
    // Runs while the socket is still listed, so Owns still answers true inside the handler.
    if (close_handler) close_handler(socket);
    auto found =
        std::find_if(clients_.begin(), clients_.end(), [&](const auto& c) { return c.get() == &socket; });
    if (found == clients_.end()) return;
    std::unique_ptr<TcpSocket> owned = std::move(*found);
    clients_.erase(found);
    owned->closed_handler = nullptr;
    owned->Close();
}

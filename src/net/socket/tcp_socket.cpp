/*
 * Runs one TCP stream on the scheduler: Connect or Attach supplies the descriptor, ReadStep passes
 * received bytes to data_handler, and WriteStep settles a pending connect and then serves the
 * write handler. Both steps get the object as their context, so Close unregisters them before it
 * runs closed_handler. The Send calls go straight to the system and only report the outcome; they
 * keep no queue and close nothing. The data, write and closed handlers are copied before they are
 * called, because they may replace themselves or free the socket.
 */
#include "net/socket/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "net/socket/net_address.h"

namespace {

// A closed socket comes out as an ordinary failure, since setsockopt rejects descriptor -1; the
// callers therefore make no check of their own.
bool SetOption(int descriptor, int level, int name, int value) {
    return setsockopt(descriptor, level, name, &value, sizeof value) == 0;
}

// Must run directly on the result of the send call, while errno still belongs to it. An
// interrupted send counts as WouldBlock, since nothing was taken and the same bytes can be offered
// again; a short count such as 600 of 1000 is Sent with bytes 600.
TcpSocket::SendResult SendOutcome(ssize_t sent) {
    if (sent >= 0) return {TcpSocket::SendStatus::Sent, static_cast<size_t>(sent)};
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return {TcpSocket::SendStatus::WouldBlock, 0};
    return {TcpSocket::SendStatus::Broken, 0};
}

}  // namespace

TcpSocket::~TcpSocket() {
    // The owner is going away: nobody is left to hear about the close.
    before_close_handler = nullptr;
    closed_handler = nullptr;
    Close();
}

bool TcpSocket::Connect(uint32_t address, int port, bool blocking) {
    Close();
    int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (descriptor < 0) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        close(descriptor);
        return false;
    }
    // Stored before the connect call, so that Close can undo a failure; connecting_ tells
    // WriteStep that the first writability settles the connect.
    descriptor_ = descriptor;
    connecting_ = true;
    SetBlocking(blocking);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    peer.sin_addr.s_addr = address;
    // EINPROGRESS is the normal answer of a non-blocking connect, whose outcome comes later
    // through WriteStep.
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0 && errno != EINPROGRESS) {
        Close();
        return false;
    }
    if (!blocking) {
        RegisterProcess("Client Socket Write Possible", WriteStep, this, kRunsWhenRestricted);
        SetProcessHandle(WriteStep, this, descriptor_, WatchDirection::Writable);
    } else {
        connecting_ = false;
    }
    StartReading();
    return true;
}

void TcpSocket::Attach(int descriptor) {
    descriptor_ = descriptor;
    StartReading();
}

void TcpSocket::StartReading() {
    RegisterProcess("Client Socket Data Available", ReadStep, this, kRunsWhenRestricted);
    SetProcessHandle(ReadStep, this, descriptor_, WatchDirection::Readable);
}

TcpSocket::SendResult TcpSocket::Send(std::span<const uint8_t> bytes) {
    if (descriptor_ < 0) return {SendStatus::Closed, 0};
    return SendOutcome(send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
}

TcpSocket::SendResult TcpSocket::SendWithoutWaiting(std::span<const uint8_t> bytes) {
    if (descriptor_ < 0) return {SendStatus::Closed, 0};
    return SendOutcome(send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT));
}

TcpSocket::SendResult TcpSocket::Send(std::span<const iovec> buffers) {
    if (descriptor_ < 0) return {SendStatus::Closed, 0};
    msghdr message{};
    // sendmsg only reads the buffers; the cast is needed because msghdr has one non-const pointer
    // for both directions.
    message.msg_iov = const_cast<iovec*>(buffers.data());
    message.msg_iovlen = buffers.size();
    return SendOutcome(sendmsg(descriptor_, &message, MSG_NOSIGNAL));
}

void TcpSocket::SetWriteHandler(Handler handler) {
    write_handler_ = std::move(handler);
    // Without a handler the process goes, except while a connect is pending: WriteStep still has
    // to collect the result and then removes the process itself.
    if (write_handler_ && descriptor_ >= 0) {
        RegisterProcess("Client Socket Write Possible", WriteStep, this, kRunsWhenRestricted);
        SetProcessHandle(WriteStep, this, descriptor_, WatchDirection::Writable);
    } else if (!connecting_) {
        StopWriteProcess();
    }
}

void TcpSocket::StopWriteProcess() { UnregisterProcess(WriteStep, this); }

bool TcpSocket::SetBlocking(bool blocking) {
    if (descriptor_ < 0) return false;
    int flags = fcntl(descriptor_, F_GETFL);
    if (flags < 0) return false;
    flags = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    return fcntl(descriptor_, F_SETFL, flags) == 0;
}

bool TcpSocket::SetNoDelay(bool on) { return SetOption(descriptor_, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

bool TcpSocket::SetCork(bool on) { return SetOption(descriptor_, IPPROTO_TCP, TCP_CORK, on ? 1 : 0); }

bool TcpSocket::SetKeepAlive(int idle_seconds, int interval_seconds, int count) {
    if (interval_seconds == 0 || count == 0) return SetOption(descriptor_, SOL_SOCKET, SO_KEEPALIVE, 0);
    // Keep-alive is switched on last, so it starts only when all three timings were accepted; the
    // first refusal ends the chain with false.
    return SetOption(descriptor_, IPPROTO_TCP, TCP_KEEPIDLE, idle_seconds) &&
           SetOption(descriptor_, IPPROTO_TCP, TCP_KEEPINTVL, interval_seconds) &&
           SetOption(descriptor_, IPPROTO_TCP, TCP_KEEPCNT, count) &&
           SetOption(descriptor_, SOL_SOCKET, SO_KEEPALIVE, 1);
}

// Off keeps the process registered but hands it -1 in place of the descriptor, so switching on
// again needs no new registration.
void TcpSocket::EnableRead(bool on) { SetProcessHandle(ReadStep, this, on ? descriptor_ : -1); }

void TcpSocket::ShutdownWrite() {
    if (descriptor_ < 0) return;
    shutdown(descriptor_, SHUT_WR);
    SetWriteHandler(nullptr);
}

uint32_t TcpSocket::PeerAddress() const {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (descriptor_ < 0 || getpeername(descriptor_, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return 0;
    return peer.sin_addr.s_addr;
}

int TcpSocket::PeerPort() const {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (descriptor_ < 0 || getpeername(descriptor_, reinterpret_cast<sockaddr*>(&peer), &size) != 0)
        return -1;
    return ntohs(peer.sin_port);
}

int TcpSocket::WaitReadable(int milliseconds) const { return ::WaitReadable(descriptor_, milliseconds); }

void TcpSocket::Close() {
    if (descriptor_ < 0) return;
    // Runs while the descriptor is still open, so that SslSocket can send its TLS close notice
    // through it.
    if (before_close_handler) before_close_handler(*this);
    shutdown(descriptor_, SHUT_WR);
    close(descriptor_);
    connecting_ = false;
    UnregisterProcess(ReadStep, this);
    write_handler_ = nullptr;
    StopWriteProcess();
    descriptor_ = -1;
    // Last: the handler may free this socket.
    if (closed_handler) {
        Handler handler = closed_handler;
        handler(*this);
    }
}

bool TcpSocket::WriteStep(void* context) {
    auto& socket = *static_cast<TcpSocket*>(context);
    if (socket.descriptor_ < 0) return false;
    if (socket.connecting_) {
        // With no handler installed this one check was the process's whole job; with one, it stays
        // for the next writability.
        if (!socket.write_handler_) socket.StopWriteProcess();
        socket.connecting_ = false;
        int error = 0;
        socklen_t size = sizeof error;
        // SO_ERROR holds the outcome of the finished connect; zero means it succeeded.
        if (getsockopt(socket.descriptor_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            socket.Close();
        return true;
    }
    if (socket.write_handler_) {
        Handler handler = socket.write_handler_;
        handler(socket);
    }
    return true;
}

bool TcpSocket::ReadStep(void* context) {
    auto& socket = *static_cast<TcpSocket*>(context);
    uint8_t buffer[8192];
    ssize_t received = recv(socket.descriptor_, buffer, static_cast<size_t>(socket.ReadChunk()), 0);
    if (received > 0) {
        Log(LogCategory::Net, 4, "data received: handle %d, len %d", socket.descriptor_,
            static_cast<int>(received));
        if (socket.data_handler) {
            DataHandler handler = socket.data_handler;
            handler(socket, std::span<const uint8_t>(buffer, static_cast<size_t>(received)));
        }
        return true;
    }
    // Zero is the peer's end of data. Apart from the errno values for no data yet or an
    // interruption, an error ends the stream as well.
    if (received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        socket.Close();
        return true;
    }
    return false;
}

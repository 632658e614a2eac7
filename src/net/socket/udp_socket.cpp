/*
 * Receives and sends datagrams over one bound descriptor. Open binds it and registers ReceiveStep,
 * which hands received bytes and their sender to receive_handler; SendTo uses the same descriptor,
 * so replies leave from the bound port. A read error that is more than a temporary one makes
 * ReceiveStep close the descriptor and open the same port again. Close unregisters the step and
 * leaves the object ready for another Open.
 */
#include "net/socket/udp_socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"

bool UdpSocket::Open(int port) {
    // Tested before Close, so an Open refused by the setting leaves a socket that is already open
    // as it was.
    if (ProgramSettings.GetInt("DisableUDP") != 0) return false;
    Close();
    int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        close(descriptor);
        return false;
    }
    descriptor_ = descriptor;
    // The number asked for, not the one bound: after Open(0) it stays 0, and LocalPort gives the
    // port the system picked.
    port_ = port;
    RegisterProcess("UDP Client Socket Data Available", ReceiveStep, this, kProcessOrdinary);
    SetProcessHandle(ReceiveStep, this, descriptor_);
    return true;
}

long UdpSocket::SendTo(uint32_t address, int port, std::span<const uint8_t> bytes) {
    if (descriptor_ < 0) return 0;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    peer.sin_addr.s_addr = address;
    return sendto(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&peer),
                  sizeof peer);
}

bool UdpSocket::SetBlocking(bool blocking) {
    if (descriptor_ < 0) return false;
    int flags = fcntl(descriptor_, F_GETFL);
    flags = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    return fcntl(descriptor_, F_SETFL, flags) == 0;
}

void UdpSocket::Close() {
    if (descriptor_ < 0) return;
    close(descriptor_);
    descriptor_ = -1;
    UnregisterProcess(ReceiveStep, this);
}

int UdpSocket::LocalPort() const {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (descriptor_ < 0 || getsockname(descriptor_, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return -1;
    return ntohs(local.sin_port);
}

bool UdpSocket::ReceiveStep(void* context) {
    auto& socket = *static_cast<UdpSocket*>(context);
    uint8_t buffer[8192];
    sockaddr_in sender{};
    socklen_t size = sizeof sender;
    ssize_t received =
        recvfrom(socket.descriptor_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &size);
    if (received > 0) {
        NetAddress from;
        from.kind = 1;
        // The port is turned into host order while the address stays in network order, which is
        // the form SendTo takes, so the sender can be answered with these values directly.
        from.port = ntohs(sender.sin_port);
        from.address = sender.sin_addr.s_addr;
        Log(LogCategory::Net, 4, "data received: handle %d, len %d", socket.descriptor_,
            static_cast<int>(received));
        if (socket.receive_handler)
            socket.receive_handler(socket, std::span<const uint8_t>(buffer, static_cast<size_t>(received)),
                                   from);
        return true;
    }
    if (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        // Saved for Open below. If that fails, the socket stays closed and the step is
        // unregistered, so nothing tries again from here.
        int port = socket.port_;
        socket.Close();
        (void)socket.Open(port);
    }
    return false;
}

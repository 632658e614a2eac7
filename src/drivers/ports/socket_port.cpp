#include "drivers/ports/socket_port.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "devices/drivers_process/device_drivers.h"
#include "devices/links/device_connection.h"
#include "devices/printers/printer_device.h"
#include "devices/settings/settings_form.h"
#include "foundation/log/log.h"
#include "foundation/time/clocks.h"
#include "net/socket/net_address.h"

namespace {

constexpr SettingRow kSocketRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"ADDRESS", "Address\anetwork", SettingKind::Text, 127, "127.0.0.1"},
    {"PORT", "Port", SettingKind::Number, 5, "2425"},
};
constexpr SettingsForm kSocketForm("Socket Port", kSocketRows);

void SocketDefaults(DeviceConfig& config) {
    if (config.GetInt("PORT") == 0) kSocketForm.WriteDefaults(config);
}

void ConfigureSocket(DeviceConfig& config) { (void)kSocketForm.Run(config); }

// A printer only takes bytes, so a peer that closes once it has them all has finished the job. Every
// other child waits for what the peer answers (a cash machine's reply, a terminal's approval): for it
// the same close is a lost link.
bool CloseMayEndAJob(const DeviceLinkEnd* child) {
    return child && dynamic_cast<const PrinterDevice*>(&child->Peer()) != nullptr;
}

}  // namespace

const DeviceType kSocketPortType = {
    .type_id = 0x06060001,
    .name = "Socket Port",
    .create = [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<SocketPort>(); },
    .configure = ConfigureSocket,
    .set_defaults = SocketDefaults,
    .ports = 1,
    .inputs = 0,
    .icon = 46,
    .code_limit = 999,
};

SocketPort::~SocketPort() {
    WatchInput(-1);
    CloseSocket();
}

void SocketPort::Init() {
    // Read once: a reconnect every few ticks toward an absent peer looks no setting up.
    address_ = Config().GetString("ADDRESS");
    port_ = Config().GetInt("PORT");
    CloseSocket();
    state_ = LinkState::Closed;
    SetLinkState(LinkState::Connecting);
    status = kDeviceReady;
    reconnect_ = true;
}

void SocketPort::CloseSocket() {
    WatchInput(-1);
    if (descriptor_ < 0) return;
    ::shutdown(descriptor_, SHUT_WR);
    ::close(descriptor_);
    descriptor_ = -1;
}

bool SocketPort::StartConnection() {
    CloseSocket();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    std::optional<NetAddress> peer_address = ResolveNetAddress(address_.View());
    const int port = port_;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || !peer_address || port <= 0 ||
        port > 65535) {
        ::close(fd);
        return false;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = peer_address->address;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return false;
    }
    descriptor_ = fd;
    return true;
}

bool SocketPort::AllAcknowledged() const {
    int pending = 0;
    return descriptor_ >= 0 && ::ioctl(descriptor_, SIOCOUTQ, &pending) == 0 && pending == 0;
}

void SocketPort::SetLinkState(LinkState next) {
    if (next == state_) return;
    if (state_ == LinkState::Connected) CloseSocket();
    if (next == LinkState::Connected) {
        closed_idle_ = false;
        int on = 1;
        (void)::setsockopt(descriptor_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    } else if (next == LinkState::Closed) {
        if (state_ == LinkState::Connecting) CloseSocket();
    } else if (!StartConnection()) {
        next = LinkState::Closed;
    }
    state_ = next;
    changed_at_ = GetTicks();
    // Input is watched only while connected, so an idle port makes no system call; a connection
    // under way is watched for its outcome.
    if (state_ == LinkState::Connected)
        WatchInput(descriptor_);
    else if (state_ == LinkState::Connecting)
        WatchInput(descriptor_, WatchDirection::Writable);
}

bool SocketPort::NeedsPolling() const {
    if (!ChildEnd()) return false;
    switch (state_) {
        case LinkState::Closed:
            return !ChildInError();  // "not ready" is still to be told
        case LinkState::Connecting:
            return false;  // the descriptor is watched
        case LinkState::Connected:
            return !NothingWaiting() || !ChildReady();
    }
    return true;
}

int64_t SocketPort::MillisToNextStep() const {
    if (state_ != LinkState::Closed || !reconnect_ || !ChildEnd()) return kNoTimedStep;
    return MillisUntilTicks(changed_at_ + kReconnectTicks + 1);
}

void SocketPort::Poll() {
    DeviceLinkEnd* child = ChildEnd();
    if (!child) return;
    bool child_in_error = ChildInError();
    switch (state_) {
        case LinkState::Closed:
            // After a close that followed a whole job the device is not in error: the next job
            // connects again at once, and only a failed attempt for it makes the child "not ready".
            if (closed_idle_ && !NothingWaiting()) {
                if (!attempt_for_waiting_) {
                    attempt_for_waiting_ = true;
                    SetLinkState(LinkState::Connecting);
                    if (state_ == LinkState::Connecting) return;
                }
                closed_idle_ = false;
            }
            if (!child_in_error && !closed_idle_) ReportToChild(DeviceErrorStatus(PortError::NotReady));
            if (reconnect_ && GetTicks() - changed_at_ > kReconnectTicks) SetLinkState(LinkState::Connecting);
            return;
        case LinkState::Connecting:
            PollConnecting();
            return;
        case LinkState::Connected:
            if (!child_in_error) {
                FillSendBuffer();
                if (Unsent() > 0) {
                    PollConnected();
                    return;
                }
            }
            ReportToChild(kDeviceReady);
            return;
    }
}

void SocketPort::PollConnecting() {
    pollfd watch{descriptor_, POLLOUT, 0};
    if (::poll(&watch, 1, 0) <= 0 || watch.revents == 0) return;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(descriptor_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    SetLinkState(error == 0 ? LinkState::Connected : LinkState::Closed);
}

void SocketPort::PollConnected() {
    PortWrite write = WriteBytes(SendBuffer());
    switch (write.outcome) {
        case PortWrite::Outcome::Failed:
            SetLinkState(LinkState::Closed);
            return;
        case PortWrite::Outcome::WouldBlock:
            return;
        case PortWrite::Outcome::Written:
            ConsumeSent(write.count);
            // The last byte went: the job is done now, before the device can close after it.
            if (NothingWaiting() && !ChildInError()) ReportToChild(kDeviceReady);
            return;
    }
}

PortWrite SocketPort::WriteBytes(std::span<const uint8_t> bytes) {
    if (descriptor_ < 0) return PortWrite::Error();
    ssize_t n = ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return PortWrite::Wrote(static_cast<int>(n));
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EINTR)
        return PortWrite::Blocked();
    return PortWrite::Error();
}

void SocketPort::OnReadable() {
    if (state_ == LinkState::Connecting) {
        PollConnecting();
        WakeDeviceDrivers();  // the child learns the outcome, and what waits goes out
        return;
    }
    if (state_ != LinkState::Connected) return;
    std::array<uint8_t, kReadChunk> chunk;
    ssize_t n = ::recv(descriptor_, chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (n > 0) {
        DeliverToChild(std::span<const uint8_t>(chunk.data(), static_cast<size_t>(n)));
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    // A printer may close as soon as it has a job's last byte. An orderly close with nothing left to
    // send and every byte acknowledged completes its job; any other close, or a reset, is an error.
    if (n == 0 && CloseMayEndAJob(ChildEnd()) && NothingWaiting() && AllAcknowledged() && !ChildInError()) {
        ReportToChild(kDeviceReady);
        SetLinkState(LinkState::Closed);
        closed_idle_ = true;
        attempt_for_waiting_ = false;
        return;
    }
    // Unsent bytes wait for the next connection.
    SetLinkState(LinkState::Closed);
    WakeDeviceDrivers();
}

int SocketPort::PortControl(uint8_t code, uint8_t) {
    if (code == static_cast<uint8_t>(SocketCode::Disconnect)) {
        reconnect_ = false;
        closed_idle_ = false;
        SetLinkState(LinkState::Closed);
    } else if (code == static_cast<uint8_t>(SocketCode::Connect)) {
        reconnect_ = true;
        SetLinkState(LinkState::Connecting);
    }
    return 0;
}

void SocketPort::ReleaseDevice() {
    CloseSocket();
    state_ = LinkState::Closed;
}

#pragma once
// SocketPort ("Socket Port"): a TCP client to ADDRESS:PORT. It connects without blocking, tells its
// child "not ready" while the connection is down, tries again about twice a second while it may
// reconnect, and sends up to 2048 bytes per poll. The child reads ready in the poll that sent the
// last byte it queued. A printer that closes in order once it has everything (nothing unsent, nothing
// unacknowledged) is not in error: the port reconnects without telling the child "not ready", and
// at once for the next bytes; only a failed attempt for them makes the child "not ready". For any
// other child, which waits for the peer's answers, every close is a lost link. Control 1
// disconnects and stays so; 2 connects again. A flush (101) drops what is queued and unsent, so a
// job reprinted after an error goes out once.
#include <cstdint>

#include "devices/framework/device_registry.h"
#include "devices/ports/port_device.h"
#include "foundation/text/string.h"

extern const DeviceType kSocketPortType;

// The socket port's own control codes.
enum class SocketCode : uint8_t {
    Disconnect = 1,  // and stay disconnected
    Connect = 2,     // and reconnect on its own after drops
};

class SocketPort : public PortDevice {
  public:
    enum class LinkState : uint8_t { Connecting = 1, Connected = 2, Closed = 3 };

    SocketPort() : PortDevice(kSendBuffer) {}
    ~SocketPort() override;

    void Init() override;
    void Poll() override;
    bool NeedsPolling() const override;
    int64_t MillisToNextStep() const override;

    LinkState State() const { return state_; }

  protected:
    PortWrite WriteBytes(std::span<const uint8_t> bytes) override;
    void ReleaseDevice() override;
    int PortControl(uint8_t code, uint8_t argument) override;
    void OnReadable() override;

  private:
    static constexpr int kSendBuffer = 2048;
    static constexpr int64_t kReconnectTicks = 45;

    void SetLinkState(LinkState next);
    [[nodiscard]] bool StartConnection();
    void CloseSocket();
    void PollConnecting();
    void PollConnected();
    // True when the socket holds no byte that the peer has not acknowledged.
    bool AllAcknowledged() const;

    String address_;  // the peer's name or address and its port, from the settings at Init
    int port_ = 0;
    int descriptor_ = -1;
    LinkState state_ = LinkState::Closed;
    int64_t changed_at_ = 0;
    bool reconnect_ = true;
    // Closed by the peer after a whole job: no "not ready" while nothing waits to be sent.
    bool closed_idle_ = false;
    // Whether, since then, a connection was tried for bytes that wait.
    bool attempt_for_waiting_ = false;
};

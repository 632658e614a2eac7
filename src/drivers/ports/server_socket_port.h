#pragma once
// ServerSocketPort ("Server Socket Port"): listens on PORT. Whatever any client sends goes to the
// child; the child's bytes go to the first client, up to 1024 per poll, and wait while none is
// connected. The child reads ready once everything queued has gone out, so a printer on it takes
// job after job. A client whose bytes would pass kMostWaitingForChild waiting for the child is
// closed.
#include <cstdint>

#include "devices/framework/device_registry.h"
#include "devices/ports/port_device.h"
#include "net/socket/tcp_server.h"

extern const DeviceType kServerSocketPortType;

class ServerSocketPort : public PortDevice {
  public:
    ServerSocketPort() : PortDevice(kSendBuffer) {}
    ~ServerSocketPort() override { server_.Close(); }

    void Init() override;
    void Poll() override;
    bool NeedsPolling() const override;

    const TcpServer& Server() const { return server_; }

    // The most bytes from the clients that wait for the child; far above what a child takes between
    // two polls.
    static constexpr int64_t kMostWaitingForChild = 1 << 20;

  protected:
    PortWrite WriteBytes(std::span<const uint8_t> bytes) override;
    void ReleaseDevice() override { server_.Close(); }

  private:
    void Receive(TcpSocket& client, std::span<const uint8_t> bytes);

    static constexpr int kSendBuffer = 1024;
    TcpServer server_;
};

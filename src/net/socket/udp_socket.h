#pragma once
// A bound datagram socket whose reception runs as an ordinary scheduler process (not inside
// restricted waits). With the setting "DisableUDP" it never opens.
#include <cstdint>
#include <functional>
#include <span>

#include "net/socket/net_address.h"

class UdpSocket {
  public:
    using ReceiveHandler =
        std::function<void(UdpSocket&, std::span<const uint8_t>, const NetAddress& sender)>;

    UdpSocket() = default;
    ~UdpSocket() { Close(); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds to every address at port (0 picks one), non-blocking and close-on-exec. False on failure
    // or when "DisableUDP" is set.
    bool Open(int port);
    // One sendto(); its result, 0 when the socket is closed.
    long SendTo(uint32_t address, int port, std::span<const uint8_t> bytes);
    bool SetBlocking(bool blocking);
    void Close();

    int port() const { return port_; }
    int descriptor() const { return descriptor_; }
    // The bound port read back from the descriptor.
    int LocalPort() const;

    void* user = nullptr;
    ReceiveHandler receive_handler;

  private:
    static bool ReceiveStep(void* context);

    int port_ = 0;
    int descriptor_ = -1;
};

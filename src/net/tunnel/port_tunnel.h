#pragma once
// One port tunnel of the remote service: a plain TCP connection to the tunnel server that announces
// which tunnel it carries, joined to a connection to a port of this machine (127.0.0.1), with bytes
// relayed both ways through two bounded buffers. Reading from one side waits while the other side's
// buffer is full, so neither peer can make the program hold more than 4 KiB per direction.
//
// The closed callback runs once, last, when the tunnel has ended (closed or failed); it may free
// the tunnel.
#include <array>
#include <cstdint>
#include <functional>

#include "foundation/text/string.h"
#include "net/socket/tcp_socket.h"

class PortTunnel {
  public:
    enum class State : uint8_t {
        ConnectingServer = 1,
        Announcing = 2,
        ConnectingLocal = 3,
        Relaying = 4,
        Draining = 5,
        Closed = 6,
        Failed = 7,
    };
    static constexpr int kBufferSize = 4096;
    using ClosedCallback = std::function<void(PortTunnel&)>;

    // server_address in network order; requested_port is the number the server asked for, local_port
    // the port of this machine it reaches.
    PortTunnel(uint32_t server_address, int server_port, int requested_port, int local_port,
               const String& source_uuid, ClosedCallback closed);
    // Closes both connections without running the callback.
    ~PortTunnel();
    PortTunnel(const PortTunnel&) = delete;
    PortTunnel& operator=(const PortTunnel&) = delete;

    // Starts the connection to the server; the callback may have run (and freed the tunnel) when
    // this returns false.
    bool Start();

    State state() const { return state_; }
    int requested_port() const { return requested_port_; }
    int local_port() const { return local_port_; }

  private:
    struct Direction {
        std::array<uint8_t, kBufferSize> bytes{};
        int fill = 0;
    };

    void OnServerWritable();
    void SendAnnounce();
    void ConnectLocal();
    void OnLocalWritable();
    void StartRelaying();
    void OnBytes(TcpSocket& from, TcpSocket& to, Direction& direction, std::span<const uint8_t> bytes);
    // Writes what the buffer holds to the destination; false on a write error.
    bool Flush(TcpSocket& source, TcpSocket& destination, Direction& direction);
    void OnClosed(TcpSocket& which);
    void Drain();
    void Finish(State state);

    uint32_t server_address_;
    int server_port_;
    int requested_port_;
    int local_port_;
    String source_uuid_;
    ClosedCallback closed_;
    State state_ = State::ConnectingServer;
    TcpSocket server_;
    TcpSocket local_;
    Direction to_local_;   // read from the server, waiting for the local port
    Direction to_server_;  // read from the local port, waiting for the server
    String announce_;
    int announce_sent_ = 0;
};

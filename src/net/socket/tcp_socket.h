#pragma once
// A connected TCP stream (outgoing, or accepted by a TcpServer) whose reading and write readiness run
// as scheduler processes; nothing here blocks the scheduler except a connect asked to be blocking.
// Every end of the stream (read error, end of data, failed connect) goes through Close, whose two
// handlers let the owner react; the closed handler runs last and may free the socket.
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

class TcpServer;

class TcpSocket {
  public:
    using DataHandler = std::function<void(TcpSocket&, std::span<const uint8_t>)>;
    using Handler = std::function<void(TcpSocket&)>;

    // The result of one send.
    enum class SendStatus : uint8_t {
        Sent,        // bytes were taken (perhaps fewer than offered)
        WouldBlock,  // nothing taken; try again when writable
        Broken,      // the connection is broken: the caller closes the socket
        Closed,      // the socket is not open
    };
    struct SendResult {
        SendStatus status;
        size_t bytes;
    };

    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Closes the socket, then connects to address (network order) and port. A non-blocking connect
    // is checked at the first write readiness. False when it failed at once.
    bool Connect(uint32_t address, int port, bool blocking);
    // Takes over a connected descriptor (an accepted one) and starts reading it.
    void Attach(int descriptor);

    // One send() of the bytes (several buffers go as one sendmsg()); never raises SIGPIPE.
    SendResult Send(std::span<const uint8_t> bytes);
    SendResult Send(std::span<const iovec> buffers);
    // As Send, without waiting also on a blocking socket: what the system cannot take at once stays.
    SendResult SendWithoutWaiting(std::span<const uint8_t> bytes);

    // Installs (or with null removes) the handler called while the descriptor is writable; the
    // write-readiness process exists exactly while a handler is installed or a connect is checked.
    void SetWriteHandler(Handler handler);
    bool SetBlocking(bool blocking);
    bool SetNoDelay(bool on);
    bool SetCork(bool on);
    // With interval and count both nonzero: keep-alive on with the three values; else off.
    bool SetKeepAlive(int idle_seconds, int interval_seconds, int count);
    // Bytes per read; anything outside 1..8192 means 8192.
    void SetReadChunk(int size) { read_chunk_ = static_cast<int16_t>(size); }
    int ReadChunk() const { return read_chunk_ >= 1 && read_chunk_ <= 8192 ? read_chunk_ : 8192; }
    void EnableRead(bool on);
    void ShutdownWrite();

    // The peer's address in network order (0 on failure) and port (-1 on failure).
    uint32_t PeerAddress() const;
    int PeerPort() const;
    int WaitReadable(int milliseconds) const;

    void Close();

    int descriptor() const { return descriptor_; }
    bool IsOpen() const { return descriptor_ >= 0; }
    bool IsConnecting() const { return connecting_; }
    TcpServer* server() const { return server_; }

    // Left to the code that uses the socket (the terminal network keeps its link here).
    void* user = nullptr;
    DataHandler data_handler;
    Handler closed_handler;
    Handler before_close_handler;

  private:
    friend class TcpServer;
    static bool ReadStep(void* context);
    static bool WriteStep(void* context);
    void StartReading();
    void StopWriteProcess();

    Handler write_handler_;
    int16_t read_chunk_ = 0;
    int descriptor_ = -1;
    bool connecting_ = false;
    TcpServer* server_ = nullptr;
};

#pragma once
// The master terminal's client of the maker's remote-service platform. It keeps one secure control
// connection to the tunnel server (TunnelSecureChannel) and answers the server's JSON requests:
// service requests go to the registered request handlers, tunnel requests open a PortTunnel to a
// local port. Only port 22, the HTTP server's ports (asked for as 65536 and 65537) and the ports
// listed in "vte.tunnel_ports" may be reached; any other request is refused. After any failure
// the client waits 60 s and starts over with a fresh lookup of the server's name.
//
// Settings (section [vte] of the program settings):
//   vte.vte_device_key   the device key text; without it the client does not start
//   vte.server_url       host name or address, optionally ":" and a port (default 11000)
//   vte.source_uuid      the identifier announced on every connection
//   vte.tunnel_ports     further local ports, decimal numbers separated by ';'
//   vte.device_key_file  the file holding the device's private scalar (default
//                        "config\vte_device.key"); keep it readable by the program alone (0600)
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/json/json_value.h"
#include "foundation/text/string.h"
#include "net/tunnel/port_tunnel.h"
#include "net/tunnel/tunnel_secure_channel.h"

// Serves the server's service requests (code 1).
class TunnelRequestHandler {
  public:
    virtual ~TunnelRequestHandler() = default;
    // The result for a request's content (JSON text); a result whose member "handled" is true
    // answers the request.
    virtual JsonValue HandleRequest(const String& content) = 0;
    // The control connection came up (true) or went away (false).
    virtual void ConnectionChanged(bool connected) = 0;
};

struct TunnelServerAddress {
    String host;
    int port = 11000;
};
// "host" or "host:port"; the port is read like a C number (decimal, 0x hexadecimal, 0 octal).
[[nodiscard]] TunnelServerAddress ParseTunnelServerUrl(std::string_view url);

// What a tunnel request for a port number gets.
struct TunnelPortDecision {
    bool allowed = false;
    int local_port = 0;
    bool invalid_special = false;  // a number above 65537
};
// Port 22 always, another number below 65536 when listed in tunnel_ports, 65536 the plain HTTP
// port and 65537 the HTTPS port.
[[nodiscard]] TunnelPortDecision DecideTunnelPort(int64_t requested, std::string_view tunnel_ports,
                                                  int http_port, int https_port);

class TunnelClient {
  public:
    enum class State : uint8_t { Init = 0, ResolvingDns = 1, Connecting = 2, Connected = 3, Error = 4 };
    static constexpr int64_t kRetryMs = 60000;

    struct Settings {
        String device_key;
        String source_uuid;
        String key_file;
    };

    explicit TunnelClient(Settings settings);
    // Handlers hear a disconnection when the client was connected; the channel and every tunnel
    // are closed.
    ~TunnelClient();
    TunnelClient(const TunnelClient&) = delete;
    TunnelClient& operator=(const TunnelClient&) = delete;

    void Start(std::string_view url);

    State state() const { return state_; }
    static const char* StateName(int state);
    const TunnelServerAddress& server() const { return server_; }
    size_t tunnel_count() const { return tunnels_.size(); }

    void AddHandler(TunnelRequestHandler* handler);
    void RemoveHandler(TunnelRequestHandler* handler);

  private:
    void SetState(State state);
    void Resolve();
    void Connect();
    void OnMessage(const JsonValue& message);
    void HandleServiceRequest(const JsonValue& content);
    void HandleTunnelRequest(const JsonValue& content);
    void Reply(int code, const JsonValue& content);
    void FlushReplies();
    void OnTunnelClosed(PortTunnel& tunnel);
    void TellHandlers(bool connected);
    static bool TimerStep(void* context);

    Settings settings_;
    State state_ = State::Init;
    TunnelServerAddress server_;
    uint32_t server_address_ = 0;  // network order
    TunnelSecureChannel channel_;
    std::vector<std::unique_ptr<PortTunnel>> tunnels_;
    std::vector<TunnelRequestHandler*> handlers_;
    std::deque<JsonValue> replies_;
    bool flushing_ = false;
    bool resolving_ = false;
};

// Start-up on the master terminal: starts the client unless one runs, the device key text is empty
// or the server URL is blank. Nothing is contacted without them.
void StartTunnelClient();
void StopTunnelClient();
[[nodiscard]] bool TunnelClientRunning();
[[nodiscard]] bool TunnelClientConnected();
void TunnelClientAddHandler(TunnelRequestHandler* handler);
void TunnelClientRemoveHandler(TunnelRequestHandler* handler);
// The path of the device's private key file, in program form.
[[nodiscard]] String TunnelDeviceKeyPath();

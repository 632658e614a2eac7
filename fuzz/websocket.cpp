// WebSocket frames from a browser after an accepted upgrade: masks, lengths in every form,
// fragments, control frames between them, close codes; text is echoed back.
#include <string_view>

#include "foundation/settings/program_settings.h"
#include "fuzz_folder.h"
#include "loopback_peer.h"
#include "net/http/http_server.h"
#include "net/websocket/websocket_server.h"

namespace {

// Runs a real HTTP server on a free loopback port and echoes WebSocket messages on one path. The
// static instance is built on the first input and serves all later ones; its settings must be in
// place before StartHttpServer. Each input is then played on a connection together with the
// upgrade request.
struct Server {
    int port = FreeLoopbackPort();
    Server() {
        EnterFuzzFolder();
        ProgramSettings.Set("HTTP_port", String::FromInt(port).Data());
        ProgramSettings.Set("HTTP_username", "till");
        ProgramSettings.Set("HTTP_password", "secret");
        StartHttpServer();
        if (!HttpServerRunning(false)) std::abort();
        RegisterWebSocketPath("/echo", "alpha,beta", [](WebSocketConnection& connection) {
            connection.text_handler = [](WebSocketConnection& from, const String& message) {
                from.SendText(message);
            };
            connection.binary_handler = [](WebSocketConnection& from, const String& message) {
                from.SendBinary(message);
            };
        });
    }
};

// The credentials must match those set in Server, and "beta" must be among the protocols
// registered for the path.
const char kUpgrade[] =
    "GET /echo HTTP/1.1\r\nAuthorization: Basic dGlsbDpzZWNyZXQ=\r\nConnection: Upgrade\r\n"
    "Upgrade: websocket\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
    "Sec-WebSocket-Protocol: beta\r\nSec-WebSocket-Version: 13\r\n\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Server server;
    PlayConnection(server.port, {reinterpret_cast<const char*>(data), size}, kUpgrade);
    return 0;
}

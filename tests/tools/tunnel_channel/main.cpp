// One secure tunnel control connection for the end-to-end tests:
// tunnel_channel <port> <device key text> <private key file> <source uuid> [message ...].
// Connects to 127.0.0.1:<port>, prints "connected", "message <json>" for every message received,
// and "closed" or "error" at the end. It sends its first message once connected and each next one
// after every message it receives. Exit status: 0 closed by the server, 2 error, 3 time-out.
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "net/tunnel/tunnel_secure_channel.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: tunnel_channel port key-text key-file uuid [message ...]\n");
        return 1;
    }
    std::vector<JsonValue> messages;
    for (int i = 5; i < argc; ++i) {
        std::optional<JsonValue> message = JsonValue::Parse(argv[i]);
        if (!message) {
            std::fprintf(stderr, "not JSON: %s\n", argv[i]);
            return 1;
        }
        messages.push_back(*message);
    }
    size_t next = 0;
    int outcome = -1;

    TunnelSecureChannel channel;
    channel.SetDeviceKey(argv[2]);
    channel.SetSigner(std::make_shared<DeviceKeySigner>(argv[3]));
    channel.SetSourceUuid(argv[4]);
    auto send_next = [&] {
        if (next < messages.size() && channel.SendMessage(messages[next])) ++next;
    };
    channel.connected_handler = [&] {
        std::printf("connected\n");
        std::fflush(stdout);
        send_next();
    };
    channel.message_handler = [&](const JsonValue& message) {
        std::printf("message %s\n", message.ToText().CStr());
        std::fflush(stdout);
        send_next();
    };
    channel.closed_handler = [&] { outcome = 0; };
    channel.error_handler = [&] { outcome = 2; };
    if (!channel.Connect(htonl(0x7F000001), std::atoi(argv[1]))) outcome = 2;

    int64_t deadline = MonotonicMillis() + 30000;
    while (outcome < 0 && MonotonicMillis() < deadline)
        RunScheduler(100, true, Restriction::Unrestricted, "tunnel");
    std::printf("%s\n", outcome == 0 ? "closed" : outcome == 2 ? "error" : "timeout");
    std::printf("state %s\n", TunnelSecureChannel::StateName(static_cast<int>(channel.state())));
    return outcome < 0 ? 3 : outcome;
}

#pragma once
// IPv4 addresses of the socket layer, name resolution and the two readiness waits on a bare
// descriptor.
#include <cstdint>
#include <optional>
#include <string_view>

struct NetAddress {
    uint8_t kind = 0;       // 1 = IPv4
    uint8_t broadcast = 0;  // set: send to 255.255.255.255
    uint16_t port = 0;      // host order
    uint32_t address = 0;   // the four octets in network order (first octet in the lowest byte)
};

// A dotted IPv4 text, else the first address of the host name (kind 1, port 0); nullopt when the
// name does not resolve.
std::optional<NetAddress> ResolveNetAddress(std::string_view text);

// Waits for the descriptor to become readable (1), the time-out to pass (0) or an error (-1).
int WaitReadable(int descriptor, int milliseconds);

// The address in network order as "a.b.c.d".
void FormatDottedAddress(uint32_t network_order, char (&out)[16]);

// No send of the program ever raises SIGPIPE: a closed peer is a send error, not the end of the
// program. Called once at start, whether or not the terminal network runs.
void IgnoreBrokenPipeSignal();

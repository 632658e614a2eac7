/*
 * Turns text into IPv4 addresses and back, waits on one descriptor with select, and switches
 * SIGPIPE off for the process.
 */
#include "net/socket/net_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/select.h>

#include <csignal>
#include <cstdio>
#include <string>

std::optional<NetAddress> ResolveNetAddress(std::string_view text) {
    std::string name(text);
    NetAddress result;
    result.kind = 1;
    in_addr dotted{};
    if (inet_pton(AF_INET, name.c_str(), &dotted) == 1) {
        result.address = dotted.s_addr;
        return result;
    }
    addrinfo hints{};
    // Limits the answers to IPv4, which the cast to sockaddr_in below relies on.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    result.address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return result;
}

int WaitReadable(int descriptor, int milliseconds) {
    // FD_SET would write outside the fd_set for a descriptor of FD_SETSIZE or more, so such a one
    // is refused.
    if (descriptor < 0 || descriptor >= FD_SETSIZE) return -1;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(descriptor, &readable);
    // 1500 ms becomes 1 s and 500000 microseconds.
    timeval timeout{milliseconds / 1000, (milliseconds % 1000) * 1000};
    return select(descriptor + 1, &readable, nullptr, nullptr, &timeout);
}

void FormatDottedAddress(uint32_t network_order, char (&out)[16]) {
    // Read in memory order, so no byte swap.
    const auto* octets = reinterpret_cast<const uint8_t*>(&network_order);
    std::snprintf(out, sizeof out, "%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
}

void IgnoreBrokenPipeSignal() { std::signal(SIGPIPE, SIG_IGN); }

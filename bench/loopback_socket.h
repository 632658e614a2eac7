#pragma once
// A plain TCP client on loopback for the network benchmarks, which measure our link against it.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

// A connected socket without Nagle's delay, or -1.
inline int ConnectLoopback(int port) {
    int descriptor = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) return -1;
    int on = 1;
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return descriptor;
}

// Reads exactly count bytes; false when the peer closed or failed first.
inline bool ReadExact(int descriptor, uint8_t* bytes, size_t count) {
    while (count > 0) {
        ssize_t got = recv(descriptor, bytes, count, 0);
        if (got <= 0) return false;
        bytes += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

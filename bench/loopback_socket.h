#pragma once
// A plain TCP client on loopback for the network benchmarks, which measure our link against it.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

// A connected socket without Nagle's delay, or -1. host: the last byte of the 127.0.0.x address the
// client speaks from (0: whichever the system picks), so that clients can stand for separate machines.
inline int ConnectLoopback(int port, uint8_t host = 0) {
    int descriptor = socket(AF_INET, SOCK_STREAM, 0);
    if (host != 0) {
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_addr.s_addr = htonl(INADDR_LOOPBACK - 1 + host);
        if (bind(descriptor, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
            close(descriptor);
            return -1;
        }
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        close(descriptor);
        return -1;
    }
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

#pragma once
// The far end of a server's connection on loopback: connects, sends the input's bytes while the
// scheduler runs the server, closes its sending side and runs the server until it closes the
// connection (or a bounded number of passes went by).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "foundation/scheduler/scheduler.h"

inline int FreeLoopbackPort() {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    close(probe);
    return ntohs(address.sin_port);
}

inline void RunServerPasses(int passes) {
    for (int i = 0; i < passes; ++i) RunScheduler(0, false, Restriction::Unrestricted, "fuzz");
}

// Plays one connection; the bytes the server answered are dropped. A non-empty opening is sent
// first, and the rest only once the server has answered it (as a browser waits for an upgrade).
inline void PlayConnection(int port, std::string_view bytes, std::string_view opening = {}) {
    int peer = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address);
    RunServerPasses(2);
    char answer[65536];
    if (!opening.empty()) {
        if (send(peer, opening.data(), opening.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(opening.size()))
            std::abort();
        bool answered = false;
        for (int pass = 0; pass < 200 && !answered; ++pass) {
            RunServerPasses(1);
            while (recv(peer, answer, sizeof answer, 0) > 0) answered = true;
        }
    }
    size_t sent = 0;
    // Once everything is sent, a server that stays quiet for this many passes is done with it.
    int quiet = 0;
    for (int pass = 0; pass < 2000 && quiet < 20; ++pass) {
        if (sent < bytes.size()) {
            ssize_t wrote = send(peer, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (wrote > 0) sent += static_cast<size_t>(wrote);
            if (wrote < 0 && errno != EAGAIN) break;
            if (sent == bytes.size()) shutdown(peer, SHUT_WR);
        } else if (pass == 0) {
            shutdown(peer, SHUT_WR);
        }
        RunServerPasses(1);
        ssize_t got;
        bool heard = false;
        while ((got = recv(peer, answer, sizeof answer, 0)) > 0) heard = true;
        if (got == 0) break;
        if (sent == bytes.size()) quiet = heard ? 0 : quiet + 1;
    }
    close(peer);
    RunServerPasses(3);
}

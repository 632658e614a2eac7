#pragma once
// The terminal network's own messages: a terminal's start and stop, the master's time, user
// messages, and the stop order the master gives its clients. Messages that only the master may give
// (TERMINATE_CLIENT, SERVER_TIME) are taken from terminal 1 alone, and a payload shorter than its
// layout is dropped.
#include <cstdint>

#include "foundation/text/string.h"

// SERVER_TIME: the code, 3 bytes of padding, the master's UTC and local time in nanoseconds.
struct ServerTimeMessage {
    static constexpr size_t kSize = 20;
    int64_t utc_ns = 0;
    int64_t local_ns = 0;
    String Encode() const;
};

// CLIENT_STARTUP: the code, the terminal, 2 zero bytes, the folder check value, the terminal name.
inline constexpr size_t kClientStartupSize = 40;
inline constexpr size_t kTerminalNameField = 32;

// Adds the rows of these messages to the handler table.
void RegisterNetworkHandlers();
// The start-up exchange of StartNetwork: the deferred-message process, CLIENT_STARTUP to the master;
// on the master the clock watch, on a client the wait for the master's time (at most 10 s, else
// CriticalError "without server time").
void StartNetworkExchange();
void StopNetworkExchange();

// The process "Catch system clock changes": sends the master's time to every terminal once a minute,
// and at once when the system clock moved more than 2 s against the program clock.
bool CatchClockChanges(void*);

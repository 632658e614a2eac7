#pragma once
// Opening web addresses on this terminal's screen for other terminals and outside callers: the
// OBROWSER_OPEN handler queues the address and an idle call of the window layer runs the web-request
// plug-in with it as its one argument, without waiting for the plug-in to end. At most
// kMaxQueuedAddresses wait; more are dropped (logged).
#include "foundation/text/string.h"

inline constexpr size_t kMaxQueuedAddresses = 8;

// Adds the OBROWSER_OPEN row to the terminal network's handler table.
void RegisterBrowserRequests();
void UnregisterBrowserRequests();
// Queues an address to open; false when it is refused or the queue is full.
bool QueueBrowserAddress(const String& url);

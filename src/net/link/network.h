#pragma once
// The terminal network: terminal 1 (the master) listens, every other terminal keeps one TCP link to
// it. A client finds the master by UDP broadcast unless it was given the address, introduces itself
// with a handshake and then exchanges frames, each carrying one NetMessage. Clients send everything
// to the master, which handles what is for it and relays the rest; a client whose link drops
// reconnects within "ReconnectTimeout" seconds without losing what it had queued.
//
// Only links whose handshake was accepted receive messages, and the master believes a frame's source
// only when it is the terminal of the link's handshake.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "foundation/text/string.h"
#include "net/messages/net_message.h"

// Reads "NetTimeout" (at least 9) and "ReconnectTimeout" (at least 0), opens the network and runs the
// start-up exchange: CLIENT_STARTUP to the master, and on a client the wait for the master's time.
// Stops the program through CriticalError when the network cannot start.
void StartNetwork();
// Opens the network with the two time-outs in seconds; does nothing when "DisableNet" is set.
void NetInit(int network_timeout, int reconnection_timeout);
// Sends what is queued (for a bounded time; the master first handles its deferred sales and journal
// packets), says goodbye to the master and closes every link.
void StopNetwork();
bool NetworkIsUp();
// Client: how many times the link to the master was lost. What was written to a link before its
// loss may never have been handled: a master that died took it along.
uint32_t MasterLinkLosses();
// True when no link has bytes or messages waiting to go out (always true while the network is down).
bool NetworkSendQueuesEmpty();

// The master's address as a dotted IPv4 text; discovery is then skipped. False when it is not one.
bool SetMasterAddress(std::string_view dotted);
// Master: with on, a client's journal packet for the other terminals is not passed on as it arrives
// but by ForwardToOthers once the master has written it, so that a terminal that connects and reads
// the master's files meanwhile still gets it, and no terminal shows a change that the master lost.
void HoldJournalPacketsUntilWritten(bool on);
// Master: passes a client's message for the others on to every other terminal, as its arrival does.
void ForwardToOthers(const NetMessagePtr& message);
// Master only: listen for clients (again), or close the listener and keep the connected clients.
void SetMasterListening(bool on);
// Port of discovery and of the master's listener: 6500 plus the network number.
int NetworkPort();

// Bit n of the connected-terminals bitmap.
bool TerminalConnected(int terminal);
// Delivers what is for this terminal and queues the rest on the links it goes to. Queued messages
// leave at once, as far as the connection takes them.
void RouteMessage(const NetMessagePtr& message);

// Set by WARN_SHUTDOWN and at a critical error: the loss of other terminals is no longer reported.
void SetNetworkShuttingDown();

// Releases the terminal's locks through the connected release (nothing when none is connected).
void ReleaseTerminalLocks(int terminal);
void RunShutdownWarningHook();

// What becomes of a link, for the services that answer a request sent again after a loss once.
enum class LinkEvent : uint8_t {
    Lost,     // master: the terminal's connection ended; what had gone whole to it may never arrive
    Joined,   // master: the terminal connected afresh, not as a reconnection
    Resumed,  // client: the master took the link back after a loss
};
// Hooks are called in the order they were added, on the scheduler thread, with the terminal of the
// link (1 on a client).
void AddLinkEventHook(std::function<void(LinkEvent event, int terminal)> hook);

// Connected by the modules above (each may be left unconnected):
// The mpos_tipo of the terminal's record in the terminals table, nullopt when it has none. The master
// accepts only terminals that have a record.
void SetTerminalRecordLookup(std::function<std::optional<int>(int terminal)> lookup);
// Releases every lock that the terminal holds (it left, or was lost).
void SetTerminalLocksRelease(std::function<void(int terminal)> release);
// Master: closes the files that it opened for the terminal, whose link is gone for good.
void SetTerminalFilesRelease(std::function<void(int terminal)> release);
// The NETWORK_TRANSACTION payload that brings a reconnected client the open tables changed within the
// last seconds; nullopt when there is nothing to send.
void SetClientRefreshBuilder(std::function<std::optional<String>(int seconds)> builder);
// Called when WARN_SHUTDOWN arrives (the back office prints its maintenance documents).
void SetShutdownWarningHook(std::function<void()> hook);
// Shows whether bytes went in or out since the last call (the screen's network indicator).
void SetTrafficIndicator(std::function<void(bool busy)> indicator);

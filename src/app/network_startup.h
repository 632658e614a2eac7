#pragma once
// The terminal network's steps of the start-up and of the shutdown.

// Connects the network to the terminals table and starts it (after the terminal tables are open).
// No send of the program raises SIGPIPE from here on, whether or not the network runs.
void StartTerminalNetwork();
// Sends what is still queued and closes the links.
void StopTerminalNetwork();
// Connects the counters and UID codes to the modules that call them (the document chain, the
// template codes, the data upkeep and the toolkit's Ping Test key), keeping their other connections.
// Part of StartTerminalNetwork.
void ConnectNetworkServices();

// Master, in the data upkeep, unless "ZurudMode" is set: raises the document counters to the
// documents of the last days.
void AdjustCountersToDocuments();
// Shows the "Network" window while the site's watched terminals are not all connected. Without a
// running network there is nothing to wait for.
void NetworkTerminalsCheck();

#pragma once
// The terminal network's steps of the start-up and of the shutdown.

// Connects the network to the terminals table and starts it (after the terminal tables are open).
// No send of the program raises SIGPIPE from here on, whether or not the network runs.
void StartTerminalNetwork();
// Sends what is still queued and closes the links.
void StopTerminalNetwork();

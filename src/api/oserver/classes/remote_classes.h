#pragma once
// The remote classes of the API server: windows, components, print jobs, tables and the server's
// terminal functions, with the routing of remote windows' events.
// Registers every class's factory and rows (the bitmap class included) and connects the events.
// Call once at start-up after the server's own first rows.
void RegisterRemoteClasses();

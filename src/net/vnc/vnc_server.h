#pragma once
// The built-in VNC server: viewers see this terminal's screen and type and point on it. Each viewer
// is a VncSession on a non-blocking socket with two scheduler processes, one reading its messages
// and one sending its updates every 20 ms while it has work. The compositor tells the server which
// cells it repainted; the server never reads the screen outside the screen bitmap.
#include <cstdint>

// Listens on the port on every address; nothing when the server runs. When the port is taken the
// failure is logged and the program runs on without VNC.
void StartVncServer(int port);
// Closes the listening socket and every viewer; nothing when the server is not running.
void StopVncServer();
bool VncServerRunning();
// The port "VNCServer" asks for: the value itself above 1024, else 5900 plus the terminal number.
int VncServerPort(int setting, int terminal_number);

// Marks a cell rectangle changed for every viewer.
void VncInvalidateCells(int column, int row, int columns, int rows);
// Rings the bell of every viewer.
void VncBell();
// Drops every viewer (the screen buffer is being recreated).
void VncDisconnectAll();
// Number of viewers connected.
int VncViewerCount();

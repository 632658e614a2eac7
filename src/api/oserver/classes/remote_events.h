#pragma once
// Events of remote windows. The dialog loop hands every event of a window other than the one it
// waits on to OServerWindowEvent; a remote window's event either answers its waiting DoEvents or
// joins the window's queue. A code of -1 (no component pressed) becomes -2 when the event was the
// escape key.
class PaintBox;
class Window;

// Runs the deferred destructions first; nothing more for a window that is not remote. The window
// pointer is only compared, never used, so it may name a window already destroyed.
void OServerWindowEvent(const Window* window, int code);
// The painter of every remote paint box: its bitmap, unscaled through the key colour in mask mode,
// else stretched over the box.
void OServerPaintBoxHook(int x1, int y1, PaintBox& box);
// Connects the dialog loop's report of remote events to OServerWindowEvent.
void ConnectRemoteWindowEvents();

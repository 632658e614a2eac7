#pragma once
// The screen's steps of the start-up and of the shutdown: the input devices, the graphical
// interface with its display and desktop, and the card readers.

// The keyboards, pointers and touch screens of this terminal.
void StartInput();
// "graphical interface start": the display (shared memory, an X window or the framebuffer, or
// only the remote viewers under "VNCExclusive"), the screen buffer, fonts, glyphs and desktop.
// Missing fonts stop the program.
void StartGraphics(bool safe);
// "initalizing card readers": the card-reader wedges and this terminal's input settings.
void StartCardReaders();
// "showing buffered error messages": queued messages are shown one at a time when the program is idle.
void StartBufferedMessages();
// "closing buffered messages": the queued messages are no longer shown.
void StopBufferedMessages();
// The reverse at shutdown: input devices, the VNC server, the remote panels, desktop and display;
// harmless when never started.
void StopScreen();
// The text console again, for a critical error's message.
void CloseScreenForCriticalError();

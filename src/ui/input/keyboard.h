#pragma once
// The keyboard process: turns scancodes into keys. Each step takes one scancode (the on-screen
// keyboard's first, then the ring's after the card-reader wedge has had its look), keeps the
// key-state table, handles the screenshot and exit shortcuts, and pushes presses into the key ring
// with their modifier bits and layout character.
#include <cstdint>

// One step of the "Keyboard Process"; true when it did something.
bool KeyboardProcessStep();
// Translates one scancode as the step does (without the ring and the wedge); true when it was used.
bool TranslateScancode(uint8_t scancode);

// Registers the input processes, sets the keyboard LED state and starts the pointer.
void InitInputDevices();
// Closes the pointer devices and gives the console its settings back.
void CloseInputDevices();

// The console keyboard: set by the console back-end when the program reads the console itself.
extern bool ConsoleKeyboardEnabled;
extern int ConsoleDescriptor;
// Switches the console to raw input and starts the "Keyboard read" process; only while
// ConsoleKeyboardEnabled is set and the console is open. False when nothing was started.
bool StartConsoleKeyboard();
// One step of "Keyboard read": every ready byte to RecordScancode (Ctrl+Alt+F1..F10 switch console).
bool KeyboardReadStep();

#pragma once
// The PC speaker's beep, the keyboard LEDs with the toolbar's Caps Lock and busy cells.
#include <functional>

enum KeyboardLed : int { kLedScrollLock = 1, kLedNumLock = 2, kLedCapsLock = 4 };

// Where the speaker divisor and the LED state go; the console (descriptor 1) by default. Tests
// replace it.
struct ConsoleOutputs {
    std::function<void(int divisor)> speaker;
    std::function<void(int leds)> leds;
};
void SetConsoleOutputs(ConsoleOutputs outputs);

// Registers the "Sound process" and reads "NUMLOCKOFF"; the LED state becomes Num Lock.
void InitSpeaker();
int KeyboardLeds();
// Sets the LEDs (through the console only when "NUMLOCKOFF" is not 0) and repaints the Caps Lock
// cell when that bit changed and the toolbar is shown.
void SetKeyboardLeds(int state);
// The scheduler's busy state; a change repaints the toolbar's busy cell.
void SetBusyIndicator(bool busy);
// Restarts the tone sequence (only the remote viewers ring for a remote-only program).
void Beep();
// The timer divisor of a frequency: 1190000 / frequency, halves away from zero; 0 for 0.
int SpeakerDivisor(int frequency);
void SpeakerTone(int frequency);
inline void SpeakerOff() { SpeakerTone(0); }
// One step of the "Sound process".
bool SoundStep();

#include "ui/input/speaker.h"

#include "data/params/applied_parameters.h"
#include "foundation/format/numbers.h"
#include "foundation/platform/console.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "ui/input/input_link.h"

namespace {
struct Tone {
    int steps;  // of 50 ms
    int frequency;
};
constexpr Tone kBeep[] = {{5, 800}, {5, 400}, {0, 0}};
constexpr int kSoundPeriodMs = 50;

struct Sound {
    int entry = 0;
    int step = 0;
};
Sound sound;
int led_state = kLedNumLock;
bool busy_state = false;

ConsoleOutputs& Outputs() {
    static ConsoleOutputs outputs{[](int divisor) { (void)SetConsoleSpeaker(1, divisor); },
                                  [](int leds) { (void)SetConsoleKeyboardLeds(1, leds); }};
    return outputs;
}

bool SoundCallback(void*) { return SoundStep(); }

// Toolbar indicator cells: (column, row) upright and on a screen turned 90 degrees.
void InvalidateIndicator(int column, int row, int turned_column, int turned_row) {
    if (ProgramSettings.GetInt("NoToolbar") != 0 || !Link().invalidate_cells) return;
    if (CurrentParameters().tilt90)
        Link().invalidate_cells(turned_column, turned_row, 1, 1);
    else
        Link().invalidate_cells(column, row, 1, 1);
}
}  // namespace

void SetConsoleOutputs(ConsoleOutputs outputs) { Outputs() = std::move(outputs); }

void InitSpeaker() {
    RegisterProcess("Sound process", SoundCallback, nullptr, kRunsWhenRestricted);
    led_state = kLedNumLock;
    sound = {};
}

int KeyboardLeds() { return led_state; }

void SetKeyboardLeds(int state) {
    if (state == led_state) return;
    const bool caps_changed = ((state ^ led_state) & kLedCapsLock) != 0;
    led_state = state;
    if (ProgramSettings.GetInt("NUMLOCKOFF") != 0 && Outputs().leds) Outputs().leds(state);
    if (caps_changed) InvalidateIndicator(69, 54, 56, 71);
}

void SetBusyIndicator(bool busy) {
    if (busy == busy_state) return;
    busy_state = busy;
    InvalidateIndicator(71, 54, 58, 71);
}

void Beep() {
    if (ProgramSettings.GetInt("VNCExclusive") == 0) {
        sound = {};
        SetProcessPeriod(SoundCallback, nullptr, kSoundPeriodMs);
    }
    if (Link().ring_remote_bell) Link().ring_remote_bell();
}

int SpeakerDivisor(int frequency) { return frequency ? RoundToInt(1190000.0 / frequency) : 0; }

void SpeakerTone(int frequency) {
    if (Outputs().speaker) Outputs().speaker(SpeakerDivisor(frequency));
}

bool SoundStep() {
    const Tone& tone = kBeep[sound.entry];
    if (tone.steps == 0) {
        SpeakerOff();
        SetProcessPeriod(SoundCallback, nullptr, 0);
        sound = {};
        return true;
    }
    if (sound.step == 0) SpeakerTone(tone.frequency);
    if (++sound.step >= tone.steps) {
        ++sound.entry;
        sound.step = 0;
    }
    return true;
}

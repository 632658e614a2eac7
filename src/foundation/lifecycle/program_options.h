#pragma once
// What the command line and the start-up settings decided about the whole run. The start-up sets
// these once; the input, display, picture and VNC code read them.

// The phase of the start-up: 2 during the start-up steps, 1 from the simulation step on, 0 once the
// product pictures are loaded.
inline int StartupPhase = 2;

// Set while the screen is running; decides which stop steps the shutdown runs.
inline bool GraphicsStarted = false;

struct ProgramOptions {
    // "calibrate": calibrate the touch screen during start-up.
    bool calibrate = false;
    // Cleared by "safe": the console keyboard reader and the console keyboard modes stay off.
    bool console_keyboard = true;
    // "translate_help": the help viewer offers its texts for translation.
    bool translate_help = false;
    // The settings "SLOWCPU" and "LOWMEMORY" (economise on pictures, fonts, screen and VNC).
    bool slow_cpu = false;
    bool low_memory = false;
    // "VNCServer" (0 = off, above 1024 the port, else 5900 + terminal number), "VNCDepth" (0 means
    // 2) and "VNCExclusive".
    int vnc_server = 0;
    int vnc_depth = 2;
    bool vnc_exclusive = false;
    bool no_toolbar = false;
    bool loyalty_short_name = false;
};

inline ProgramOptions Options;

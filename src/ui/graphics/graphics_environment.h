#pragma once
// What the drawing primitives need to know of the screen and the skin. The screen module fills it
// when the display starts or changes mode, the skin loader sets the frame shade; until then the
// defaults describe an 800 x 600 screen without a skin.
struct GraphicsEnvironment {
    int screen_width = 800;
    int screen_height = 600;
    int cell_width = 10;  // pixels of one grid cell
    int cell_height = 10;
    int display_mode = -1;           // mode number of the screen geometry; 2 is 320 x 240
    bool onscreen_keyboard = false;  // the on-screen keyboard is up: no focus frames
    bool animated_focus = false;     // parameter "CFOCUS": the focus frame's dashes move
    int skin_frame_shade = -1;       // the skin's "shadow_bevel" shade factor; negative without a skin
    int background_colour = 86;      // stored colour value of the desktop background
    int low_memory = 0;              // setting "LOWMEMORY"
};

GraphicsEnvironment& Graphics();

#pragma once
// The screen's life: choosing the resolution and the cell grid, creating the screen buffer,
// loading fonts, glyphs and the desktop picture, switching the display, and the reverse at
// shutdown. Also the three status LEDs the toolbar shows.
#include <functional>

#include "ui/graphics/bitmap.h"

class ResourceArchive;

// The back buffer the compositor draws into: the whole screen, a band of 10 cell rows ("LOWMEMORY"
// 1 on a framebuffer nobody else reads), or 1 x 1 ("LOWMEMORY" 2 and above).
extern Bitmap ScreenBitmap;
// The desktop picture at the desktop's size and the screen depth; empty without one.
extern Bitmap DesktopBackground;

// What the start-up asks of the toolkit's later layers and of the servers: the toolbar, the skin,
// the remote viewers and the product pictures. Each is connected where it is built.
struct ScreenLinks {
    std::function<void()> create_toolbar;
    std::function<void()> destroy_toolbar;
    std::function<void(const ResourceArchive* branding)> apply_skin_pictures;
    std::function<void()> release_skin;
    std::function<void()> update_toolbar_buttons;
    std::function<void()> close_vnc_viewers;
    std::function<void()> reset_remote_panels;
    std::function<void()> reload_product_images;
};
void SetScreenLinks(ScreenLinks links);

// The setting "LOWMEMORY".
int LowMemoryLevel();

// Sets the grid for a mode index (0..6, -1 automatic from the display's size; 800 x 600 when only
// remote viewers see the screen) and remembers the index.
void ChooseDisplayMode(int index);
// The start-up sequence: depth, palette, mode, fonts, screen buffer, toolbar, assets, display mode,
// and the whole grid marked for the first pass. False when the fonts are missing.
[[nodiscard]] bool StartScreen(int screen_number, int mode_index);
// After start-up: nothing unless the mode, the depth or an orientation flag changed.
void ReconfigureScreen(int mode_index, int screen_number, bool upside_down, bool turned);
// Glyph sets, the contact picture, the desktop picture and the skin pictures for the present mode.
void LoadScreenAssets();
void ShutdownGraphics();

// LED index 0..2 in state s is drawn in toolbar column 70 + s; true when the state changed.
bool SetConsoleLed(int index, int state);
int ConsoleLed(int index);
// 0 becomes 1, 1 becomes 0, any other state grows by one.
void BlinkConsoleLed(int index);

// Unless only remote viewers see the screen, flushes the file systems and powers the machine off.
void PowerOffMachine();

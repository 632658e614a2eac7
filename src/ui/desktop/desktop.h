#pragma once
// The desktop: what the screen shows where no window covers it. The work area shows the banner
// film (the pictures of "files\movie\", 20 a second), else the desktop picture, else the desktop
// colour, with an optional line of text at its top left; the toolbar area at the right (below when
// turned) is the skin's. StartDesktop connects it to the compositor and starts the film and the
// "Display Update" process; StopDesktop ends both.
#include <functional>
#include <string_view>

#include "foundation/text/string.h"
#include "ui/graphics/bitmap.h"

// What the desktop asks of the layers above it: the skin paints the toolbar (cells) and may paint
// its own background; the font module measures and draws the desktop text (slot 2, with shadow,
// colour 255, at the given pixel point); the video player runs the video screen saver. Unset links
// draw nothing, and the desktop colour fills the background.
struct DesktopLinks {
    std::function<void(Bitmap& screen, int x, int y, int w, int h)> paint_toolbar;
    std::function<bool()> skin_paints_background;
    std::function<PixelRect(const char* text, int x, int y)> text_extent;
    std::function<void(Bitmap& screen, const char* text, int x, int y)> draw_text;
    std::function<void()> run_video_saver;
};
void SetDesktopLinks(DesktopLinks links);

// The compositor's painter for desktop cells (a cell rectangle): the toolbar columns (rows when
// turned) go to the skin unless "NoToolbar" is set, the rest to PaintWorkArea.
void PaintDesktop(Bitmap& screen, int x, int y, int w, int h);
// Paints a cell rectangle of the work area inside its own clip.
void PaintWorkArea(Bitmap& screen, int x, int y, int w, int h);

// Up to 127 characters; the old and the new extent are repainted.
void SetDesktopText(std::string_view text);
const String& DesktopText();

// Resets the dirty grid to the desktop, loads the film's pictures (sorted by name; what does not
// load as a picture is skipped), registers the banner and the display update processes and
// re-translates the windows on every change of language.
void StartDesktop();
void StopDesktop();
int DesktopFrameCount();
int DesktopFrameIndex();
// The "Banner Sliding Function" process: the next picture every 50 ms while there are any.
bool BannerSlidingProcess(void* context);

// The classic screen saver (or the video one with "VDSCRS"): returns when the pointer moves more
// than 10 pixels, a touch or button is pressed, a key (consumed) or card data arrives, or a toolbar
// press is raised (then cleared).
void RunScreenSaver();

// The state of the beam that the saver window shows: the counter and the picture's place.
struct ScreenSaverBeam {
    int counter = 1000;
    int x = 0;
    int y = 0;
    // One 50 ms step: the beam moves on; after 4.2 seconds the picture jumps to a random place
    // drawn after seeding with the local time. Returns the pixel rectangle to repaint.
    PixelRect Step(int screen_width, int screen_height);
    // Draws the word mark (glyph set 22) through a beam at most 100 pixels wide that fades to
    // black at both edges.
    void Paint(Bitmap& screen) const;
};

// After a change of language: the titles and captions of the shown windows that are translations
// in the old language become those in the new one (texts of one character or none stay), and the
// whole screen is repainted.
void RetranslateWindows(const String& old_code, const String& new_code);

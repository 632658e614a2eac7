// ui_widgets CONFIG_DIR OUT.bmp [WIDTH HEIGHT]: paints a dialog holding every small kind, a list and
// the on-screen keyboard with the shipped fonts and glyphs, and writes the screen as a BMP.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/codepage/code_pages.h"
#include "ui/components/bar.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/color_box.h"
#include "ui/components/keyboard_panel.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/fonts/fonts.h"
#include "ui/graphics/glyphs.h"
#include "ui/graphics/palette.h"
#include "ui/input/keyboard_layout.h"
#include "ui/screen/memory_display.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/compositor.h"
#include "ui/window/dirty_grid.h"
#include "ui/window/window.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ui_widgets CONFIG_DIR OUT.bmp [WIDTH HEIGHT]\n");
        return 2;
    }
    const std::string config = argv[1];
    DisplayMode mode = kDisplayModes[1];
    if (argc >= 5) {
        for (const DisplayMode& m : kDisplayModes)
            if (m.width == std::atoi(argv[3]) && m.height == std::atoi(argv[4])) mode = m;
    }
    if (!InitCodePages((config + "/orvtsc00.uni").c_str())) return 3;
    SetScreenGeometry(mode, false);
    SetScreenDepth(4);
    auto display = std::make_unique<MemoryDisplay>(ScreenWidth, ScreenHeight, 4);
    (void)display->Open(0);
    (void)display->SetMode(ScreenWidth, ScreenHeight, 32, 0);
    SetDisplayBackend(std::move(display));
    ScreenBitmap.SetSize(ScreenWidth, ScreenHeight, 4);
    ScreenBitmap.ResetClip();
    ResetDirtyGrid();
    CompositorRunning = true;
    InitFonts(config.c_str());
    (void)LoadGlyphSets((config + "/orvtsc00.200").c_str());
    std::FILE* layout_file = std::fopen((config + "/orvtsc00.500").c_str(), "rb");
    if (layout_file != nullptr) {
        std::string text(1 << 16, '\0');
        text.resize(std::fread(text.data(), 1, text.size(), layout_file));
        std::fclose(layout_file);
        PrimaryLayout().LoadText(text);
    }

    Window dialog(2, 0, 60, 26, "Every kind");
    dialog.show(false);
    Label label(&dialog, 1, 1, "A label", 2, -1, 0, 0);
    Button ok(&dialog, 48, 1, 10, 6, "OK", 1, ButtonGlyphWord(0), 28);
    Button plain(&dialog, 36, 1, 10, 6, "!3!Plain\\look", 2, PlainButtonWord(30, 255), 59);
    CheckBox check(&dialog, 1, 4, 20, "Check box", 3, 0);
    check.SetState(1);
    Bar bar(&dialog, 1, 8, 20, 30, "Bar", 100, 4);
    bar.SetValue(60);
    ColorBox colour(&dialog, 22, 8, 40, 5, 5, 1);
    Bevel bevel(&dialog, 30, 8, 5, 5, 1, 2);
    ListBox list(&dialog, 1, 14, 34, 11, "List", 6);
    for (int i = 0; i < 30; ++i) list.AddItem(("Item " + std::to_string(i)).c_str(), i, 0);
    list.SetSelectedIndex(3);
    ListBox selector(&dialog, 36, 14, 22, 5, "", 7);
    selector.AddItem("One-line", 1, 0);
    Window keyboard(2, 30, 73, 25, "Keyboard");
    keyboard.show(false);
    KeyboardPanel keys(&keyboard, 0, 0, kPanelFull);
    (void)RefreshScreen();
    return ScreenBitmap.SaveBmp(argv[2], false) ? 0 : 1;
}

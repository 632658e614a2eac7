#include "app/screen_startup.h"

#include <memory>

#include "app/housekeeping.h"
#include "app/shutdown.h"
#include "closing/screens/cashier_close_dialogs.h"
#include "data/catalogue/open_catalogue.h"
#include "data/catalogue/parameter_records.h"
#include "data/params/applied_parameters.h"
#include "data/params/parameters.h"
#include "drivers/displays/customer_screen.h"
#include "drivers/monitors/request_screen_window.h"
#include "foundation/core/memory.h"
#include "foundation/files/file_prompts.h"
#include "foundation/lifecycle/program_options.h"
#include "foundation/log/log.h"
#include "net/panel/remote_panel.h"
#include "net/vnc/vnc_server.h"
#include "ui/desktop/desktop.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/dialogs/toolkit_prompts.h"
#include "ui/display/system_display.h"
#include "ui/fonts/fonts.h"
#include "ui/fonts/text_drawing.h"
#include "ui/help/help_prompts.h"
#include "ui/help/help_viewer.h"
#include "ui/input/card_wedge.h"
#include "ui/input/input_link.h"
#include "ui/input/keyboard.h"
#include "ui/input/keyboard_layout.h"
#include "ui/input/screenshot.h"
#include "ui/screen/display_backend.h"
#include "ui/screen/screen.h"
#include "ui/skin/skin.h"
#include "ui/window/compositor.h"

namespace {

constexpr int kDesktopTextSlot = 2;
constexpr int kDesktopTextColour = 255;

// The skin paints windows, buttons and the toolbar; the desktop's own text is drawn in font slot 2.
void ConnectSkinAndDesktop() {
    ScreenLinks screen;
    screen.apply_skin_pictures = [](const ResourceArchive* branding) { LoadSkin(branding); };
    screen.release_skin = [] { ReleaseSkin(); };
    screen.close_vnc_viewers = [] { VncDisconnectAll(); };
    screen.reset_remote_panels = [] { RemotePanelCloseAll(); };
    SetScreenLinks(std::move(screen));

    DesktopLinks desktop;
    desktop.paint_toolbar = [](Bitmap& bitmap, int x, int y, int w, int h) {
        PaintSkinToolbar(bitmap, x, y, w, h);
    };
    desktop.skin_paints_background = [] { return PaintSkinBackground(); };
    desktop.text_extent = [](const char* text, int x, int y) {
        TextSize size = TtfTextSize(text, kDesktopTextSlot);
        // The shadow lies one pixel down and to the right.
        return PixelRect{x, y, x + size.width, y + size.height};
    };
    desktop.draw_text = [](Bitmap& bitmap, const char* text, int x, int y) {
        bitmap.OutTextShadow(x, y, kDesktopTextSlot, 0, kDesktopTextColour, text);
    };
    desktop.run_video_saver = [] { StartVideoScreenSaver(); };
    SetDesktopLinks(std::move(desktop));
}

// The boxes the lower layers ask for: the file layer's errors, the store zone, help's messages.
void ConnectMessageBoxes() {
    static ToolkitFilePrompts file_prompts([] { Shutdown(nullptr, false); });
    SetFilePrompts(&file_prompts);
    SetStoreZonePrompt(&AskStoreZoneNumber);
    MessageBoxLinks links;
    links.show_help_page = [](int type) { ShowHelpPage(type); };
    links.request_screen_active = [] { return IsRequestMonitorOpen(); };
    SetMessageBoxLinks(std::move(links));
    HelpPrompts help;
    help.error = [](ErrorType type, const char* text) { ErrorBox(type, text); };
    help.warning = [](const char* text) { WarningBox(text); };
    help.confirm = [](const char* text) { return Confirm(text, nullptr); };
    SetHelpPrompts(std::move(help));
}

// The VNC viewers and the remote panels see every repainted cell rectangle; the panels code what
// changed at the end of each pass, and the VNC viewers hear the bell.
void ConnectRemoteViewers() {
    CompositorListeners listeners;
    listeners.vnc_rectangle = [](int column, int row, int columns, int rows) {
        VncInvalidateCells(column, row, columns, rows);
    };
    listeners.panel_rectangle = [](int column, int row, int columns, int rows) {
        RemotePanelInvalidateCells(column, row, columns, rows);
    };
    listeners.panel_end_pass = [] { RemotePanelFlush(); };
    SetCompositorListeners(std::move(listeners));
    Link().ring_remote_bell = [] { VncBell(); };
    RegisterRemotePanel();
}

}  // namespace

void StartInput() {
    InitInputDevices();
    StartHousekeeping();
    // The keyboard layout and pointer settings follow this terminal's record from the moment the
    // catalogue opens, so the first dialogs of the start-up already type with the layout.
    AddCatalogueListener(TerminalRecord::kTableName, &ApplyTerminalInputSettings);
}

void StartGraphics(bool safe) {
    Log(LogCategory::Flow, 2, "graphical interface start");
    SetDisplayBackend(std::make_unique<SystemDisplay>(SystemDisplaySettings::FromProgramSettings(safe)));
    ConnectScreenFonts();
    ConnectScreenshots();
    ConnectSkinAndDesktop();
    ConnectMessageBoxes();
    ConnectCashierCloseDialogs();
    ConnectRemoteViewers();
    // The per-terminal screen parameters ("SCRNUM", "RES860", "TILT90", "UPDNMD", the colours) are
    // read now, before the catalogue's listener keeps them current.
    ApplyParameters();
    const AppliedParameters& parameters = CurrentParameters();
    if (!StartScreen(parameters.screen_number, parameters.resolution_option))
        CriticalError("Fonts could not be loaded (config/normal.ttf, config/monospace.ttf)\n");
    GraphicsStarted = true;
    StartDesktop();
}

void StartCardReaders() {
    Log(LogCategory::Flow, 2, "initalizing card readers");
    LoadCardWedges();
    ApplyTerminalInputSettings();
}

void StartBufferedMessages() {
    Log(LogCategory::Flow, 3, "showing buffered error messages");
    StartBufferedDialogs();
}

void StopBufferedMessages() { StopBufferedDialogs(); }

void StopScreen() {
    StopBufferedDialogs();
    CloseInputDevices();
    StopVncServer();
    UnregisterRemotePanel();
    if (GraphicsStarted) {
        StopDesktop();
        ShutdownGraphics();
        GraphicsStarted = false;
    }
}

void CloseScreenForCriticalError() {
    if (!GraphicsStarted || Options.vnc_exclusive) return;
    GraphicsStarted = false;
    ShutdownGraphics();
}

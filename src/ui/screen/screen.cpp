#include "ui/screen/screen.h"

#include <algorithm>
#include <utility>

#include "data/params/applied_parameters.h"
#include "foundation/files/file_system.h"
#include "foundation/files/resource_archive.h"
#include "foundation/lifecycle/program_options.h"
#include "foundation/log/log.h"
#include "foundation/platform/power.h"
#include "foundation/settings/program_settings.h"
#include "ui/graphics/glyphs.h"
#include "ui/graphics/graphics_environment.h"
#include "ui/graphics/palette.h"
#include "ui/graphics/picture_files.h"
#include "ui/input/input_link.h"
#include "ui/input/pointer.h"
#include "ui/screen/display_backend.h"
#include "ui/screen/memory_display.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/compositor.h"
#include "ui/window/dirty_grid.h"
#include "ui/window/title_text.h"

Bitmap ScreenBitmap;
Bitmap DesktopBackground;

namespace {

ScreenLinks links;
int led_states[3] = {0, 0, 0};
int screen_depth = 0;
bool screen_started = false;
// The contact picture, read once and kept at 4 bytes a pixel.
std::optional<Bitmap> contact_picture;
bool contact_read = false;

constexpr int kDesignWidth = 650;
constexpr int kDesignHeight = 600;
constexpr int kBandCellRows = 10;

void Call(const std::function<void()>& f) {
    if (f) f();
}

// The depth the screen is drawn at: the remote viewers' setting when only they see the screen,
// else what the display reports; a display that cannot be opened is replaced by one in memory so
// that the program runs on without a screen.
int OpenDepth(int screen_number) {
    if (Options.vnc_exclusive) return std::max(Options.vnc_depth, 2);
    if (ActiveDisplay() != nullptr) {
        if (std::optional<int> depth = ActiveDisplay()->Open(screen_number)) return *depth;
        Log(LogCategory::Flow, 1, "no display could be opened: drawing in memory");
    }
    SetDisplayBackend(std::make_unique<MemoryDisplay>(800, 600, 4));
    return *ActiveDisplay()->Open(screen_number);
}

// A band buffer only feeds a display that shows each band at once and that nobody else reads.
void CreateScreenBuffer() {
    Log(LogCategory::Flow, 2, "creating gfx buffer");
    int level = LowMemoryLevel();
    DisplayBackend* display = ActiveDisplay();
    bool band_allowed =
        display != nullptr && display->ShowsBands() && !Options.vnc_exclusive && Options.vnc_server == 0;
    // Remote viewers read every pixel of the screen from the buffer, whatever the memory setting.
    bool viewers = Options.vnc_exclusive || Options.vnc_server != 0;
    if (level >= 2 && !viewers)
        ScreenBitmap.SetSize(1, 1, screen_depth);
    else if (level == 1 && band_allowed)
        ScreenBitmap.SetSize(ScreenWidth, kBandCellRows * CellHeight, screen_depth);
    else
        ScreenBitmap.SetSize(ScreenWidth, ScreenHeight, screen_depth);
    // A band's origin from the previous buffer would shift every row of the new one.
    ScreenBitmap.SetRowOrigin(0);
}

void UpdateGraphicsEnvironment() {
    GraphicsEnvironment& environment = Graphics();
    environment.screen_width = ScreenWidth;
    environment.screen_height = ScreenHeight;
    environment.cell_width = CellWidth;
    environment.cell_height = CellHeight;
    environment.display_mode = DisplayModeIndex;
    environment.low_memory = LowMemoryLevel();
    environment.background_colour = CurrentParameters().background_colour;
    environment.animated_focus = CurrentParameters().focus_animation;
}

// The desktop area in pixels: 65 columns of 80; turned, the whole width by 66 rows of 80.
void DesktopSize(int& width, int& height) {
    if (ScreenTurned) {
        width = ScreenWidth;
        height = ScreenHeight * 66 / 80;
    } else {
        width = ScreenWidth * 65 / 80;
        height = ScreenHeight;
    }
}

void ReadContactPicture() {
    if (contact_read) return;
    contact_read = true;
    std::optional<String> bytes = String::LoadFile("contact.bmp");
    if (!bytes) return;
    contact_picture = BitmapFromMemory(std::string_view(bytes->Data(), bytes->Length()));
    if (contact_picture) contact_picture->ConvertDepth(4, kConvertDiffuse);
}

std::optional<Bitmap> DeliveredBackground(const ResourceArchive& branding) {
    if (std::optional<String> member = branding.ReadMember("background.bmp"))
        if (std::optional<Bitmap> picture =
                BitmapFromMemory(std::string_view(member->Data(), member->Length())))
            return picture;
    std::optional<String> scrambled = String::LoadFile("config\\orvtsc00.401");
    if (!scrambled) return std::nullopt;
    String png = scrambled->Unscramble();
    return LoadPng(std::string_view(png.Data(), png.Length()));
}

void SetDesktopImage(const ResourceArchive& branding) {
    Log(LogCategory::Flow, 2, "setting desktop image");
    if (CurrentParameters().background_colour >= 0 || LowMemoryLevel() != 0) {
        DesktopBackground = Bitmap();
        return;
    }
    if (DesktopBackground.HasPixels()) return;
    int width, height;
    DesktopSize(width, height);
    std::optional<Bitmap> picture = DeliveredBackground(branding);
    if (!picture) picture.emplace(kDesignWidth, kDesignHeight, 3);
    if (contact_picture)
        picture->Blit(390, 460, *contact_picture, 0, 0, contact_picture->Width(), contact_picture->Height(),
                      BlitMode::KeyColour);
    Bitmap fitted;
    if (ScreenTurned && ScreenHeight >= 600) {
        fitted.SetSize(width, height, picture->Depth());
        fitted.StretchBlit(0, 0, width, height, *picture, 0, 0, kDesignWidth, kDesignHeight, true);
    } else if (width != kDesignWidth || height != kDesignHeight) {
        fitted.SetSize(width, height, picture->Depth());
        fitted.BlitScaleDown(0, 0, *picture, width, kDesignWidth, height, kDesignHeight);
    } else {
        fitted = std::move(*picture);
    }
    fitted.ConvertDepth(screen_depth, kConvertDiffuse);
    DesktopBackground = std::move(fitted);
}

}  // namespace

void SetScreenLinks(ScreenLinks new_links) { links = std::move(new_links); }

int LowMemoryLevel() { return ProgramSettings.GetInt("LOWMEMORY"); }

void ChooseDisplayMode(int index) {
    DisplayModeRequest request;
    request.best_fit = ProgramSettings.GetInt("BestFit") != 0;
    if (index < 0 || index >= kDisplayModeCount) {
        index = -1;
        if (Options.vnc_exclusive) {
            request.display_width = 800;
            request.display_height = 600;
            Log(LogCategory::Debug, 3, "Resolution limited by VNCExclusive: width: %d height: %d", 800, 600);
        } else if (DisplayBackend* display = ActiveDisplay()) {
            DisplaySize size = display->Size();
            request.display_width = size.width;
            request.display_height = size.height;
            // A display that is already taller than wide shows a turned screen as it stands, so the
            // landscape modes are measured against it turned back.
            if (ScreenTurned && size.height > size.width)
                std::swap(request.display_width, request.display_height);
        }
    }
    SetScreenGeometry(PickDisplayMode(index, request), ScreenTurned);
    DisplayModeIndex = index;
    UpdateGraphicsEnvironment();
}

namespace {

// The input layer marks cells and asks for repaints through its link.
void ConnectInput() {
    InputLink& link = Link();
    link.invalidate_cells = [](int column, int row, int columns, int rows) {
        InvalidateScreenCells(column, row, columns, rows);
    };
    link.invalidate_pixels = [](int x1, int y1, int x2, int y2) { InvalidateScreenPixels(x1, y1, x2, y2); };
    link.refresh_if_due = [] { (void)RefreshScreenIfDue(); };
    link.repaint_all = [] { InvalidateScreenCells(0, 0, ScreenColumns, ScreenRows); };
    link.display_active = [] { return ActiveDisplay() != nullptr && ActiveDisplay()->IsActive(); };
}

}  // namespace

bool StartScreen(int screen_number, int mode_index) {
    ConnectInput();
    screen_depth = OpenDepth(screen_number);
    Log(LogCategory::Flow, 2, "init palette");
    SetScreenDepth(screen_depth);
    ScreenNumber = screen_number;
    ScreenTurned = CurrentParameters().tilt90 != 0;
    ScreenUpsideDown = CurrentParameters().upside_down != 0;
    ChooseDisplayMode(mode_index);
    BuildBlendTable();

    Log(LogCategory::Flow, 2, "loading gfx fonts");
    if (!StartScreenFonts()) return false;
    CreateScreenBuffer();

    Log(LogCategory::Flow, 2, "creating toolbar");
    DesktopBackground = Bitmap();
    ResetDirtyGrid();
    Call(links.create_toolbar);

    Log(LogCategory::Flow, 2, "initial screen draw");
    LoadScreenAssets();

    if (!Options.vnc_exclusive && ActiveDisplay() != nullptr &&
        !ActiveDisplay()->SetMode(ScreenWidth, ScreenHeight, screen_depth * 8, screen_number))
        Log(LogCategory::Flow, 1, "display mode %dx%d could not be set", ScreenWidth, ScreenHeight);

    UpdatePointerScreen();
    CompositorRunning = true;
    screen_started = true;
    // The screen shows the program from now on; start-up steps no longer echo on the console.
    SetLogFlowEcho(false);
    Log(LogCategory::Flow, 2, "refresh screen");
    InvalidateScreenCells(0, 0, ScreenColumns, ScreenRows);
    return true;
}

void ReconfigureScreen(int mode_index, int screen_number, bool upside_down, bool turned) {
    if (!screen_started) return;
    int depth = Options.vnc_exclusive ? std::max(Options.vnc_depth, 2) : screen_depth;
    mode_index = NormalizeModeIndex(mode_index);
    if (mode_index == DisplayModeIndex && depth == screen_depth && upside_down == ScreenUpsideDown &&
        turned == ScreenTurned)
        return;
    if (Options.vnc_server != 0) Call(links.close_vnc_viewers);
    HidePointerCursor();
    bool depth_changed = depth != screen_depth;
    screen_depth = depth;
    SetScreenDepth(depth);
    ScreenNumber = screen_number;
    ScreenUpsideDown = upside_down;
    ScreenTurned = turned;
    ChooseDisplayMode(mode_index);
    BuildBlendTable();
    ReloadScreenFonts();
    if (!Options.vnc_exclusive && ActiveDisplay() != nullptr &&
        !ActiveDisplay()->SetMode(ScreenWidth, ScreenHeight, screen_depth * 8, screen_number))
        Log(LogCategory::Flow, 1, "display mode %dx%d could not be set", ScreenWidth, ScreenHeight);
    UpdatePointerScreen();
    if (LowMemoryLevel() <= 1) CreateScreenBuffer();
    Log(LogCategory::Flow, 2, "setting desktop image");
    DesktopBackground = Bitmap();
    if (depth_changed) {
        Log(LogCategory::Flow, 2, "loading product images");
        Call(links.reload_product_images);
    }
    LoadScreenAssets();
    Call(links.reset_remote_panels);
}

void LoadScreenAssets() {
    ResourceArchive branding = ResourceArchive::Open("config\\background");
    LoadGlyphSets("config\\orvtsc00.200", branding.Count() > 0 ? &branding : nullptr);
    Log(LogCategory::Flow, 2, "draw screen");
    ReadContactPicture();
    SetDesktopImage(branding);
    if (links.apply_skin_pictures) links.apply_skin_pictures(branding.Count() > 0 ? &branding : nullptr);
    RecomputeAllWindows();
    UpdateScreenOwnership();
    InvalidateScreenCells(0, 0, ScreenColumns, ScreenRows);
    Call(links.update_toolbar_buttons);
}

void ShutdownGraphics() {
    Call(links.destroy_toolbar);
    Call(links.release_skin);
    if (!Options.vnc_exclusive && ActiveDisplay() != nullptr) ActiveDisplay()->Close();
    CloseScreenFonts();
    FreeGlyphSets();
    ScreenBitmap = Bitmap();
    DesktopBackground = Bitmap();
    CompositorRunning = false;
    screen_started = false;
}

namespace {

void InvalidateLed(int index, int state) {
    int top = (531 + 13 * index) * ScreenHeight / 600;
    int x = CellX(70 + state);
    InvalidateWindowPixels(nullptr, x, top, CellX(71 + state) - 1, top + CellHeight - 1);
}

}  // namespace

bool SetConsoleLed(int index, int state) {
    if (index < 0 || index > 2 || led_states[index] == state) return false;
    if (!ScreenTurned && !Options.no_toolbar) {
        InvalidateLed(index, led_states[index]);
        InvalidateLed(index, state);
    }
    led_states[index] = state;
    return true;
}

int ConsoleLed(int index) { return index >= 0 && index <= 2 ? led_states[index] : 0; }

void BlinkConsoleLed(int index) {
    int state = ConsoleLed(index);
    SetConsoleLed(index, state == 0 ? 1 : state == 1 ? 0 : state + 1);
}

void PowerOffMachine() {
    if (Options.vnc_exclusive) return;
    (void)PowerOff();
}

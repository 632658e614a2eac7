#include "ui/desktop/desktop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "data/params/applied_parameters.h"
#include "foundation/files/directory.h"
#include "foundation/lifecycle/program_options.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/components/component.h"
#include "ui/graphics/glyphs.h"
#include "ui/graphics/graphics_environment.h"
#include "ui/graphics/picture_files.h"
#include "ui/input/card_data.h"
#include "ui/input/key_ring.h"
#include "ui/input/pointer.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/compositor.h"
#include "ui/window/dirty_grid.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kFrameWorkColumns = 65;  // the film is centred in a work area this many cells wide
constexpr int kTextLimit = 127;
constexpr int kRestartFlags = kRunsWhenRestricted | kIdleProcess;

DesktopLinks links;
std::vector<Bitmap> frames;
int frame_index = 0;
String desktop_text;

PixelRect CellPixels(int x, int y, int w, int h) {
    return {CellX(x), CellY(y), CellX(x + w) - 1, CellY(y + h) - 1};
}

void FillDesktopColour(Bitmap& screen, int x1, int y1, int x2, int y2) {
    screen.FillRectColorValue(x1, y1, x2, y2, Graphics().background_colour);
}

void PaintFrame(Bitmap& screen, const PixelRect& r) {
    const Bitmap& frame = frames[frame_index];
    int area_width = static_cast<int>(int64_t{kFrameWorkColumns} * ScreenWidth / ScreenColumns);
    int left = (area_width - frame.Width()) / 2;
    int top = (ScreenHeight - frame.Height()) / 2;
    // The margins around a smaller picture are black; a larger one covers them.
    if (left > 0 || top > 0) screen.FillRect(r.x1, r.y1, r.x2, r.y2, kBlack);
    screen.Blit(left, top, frame, 0, 0, frame.Width(), frame.Height());
}

void PaintDesktopPicture(Bitmap& screen, const PixelRect& r) {
    const Bitmap& image = DesktopBackground;
    screen.Blit(r.x1, r.y1, image, r.x1, r.y1, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1);
    // What the picture does not reach (the toolbar columns with "NoToolbar") takes the colour.
    if (r.x2 >= image.Width()) FillDesktopColour(screen, std::max(r.x1, image.Width()), r.y1, r.x2, r.y2);
    if (r.y2 >= image.Height())
        FillDesktopColour(screen, r.x1, std::max(r.y1, image.Height()), std::min(r.x2, image.Width() - 1),
                          r.y2);
}

PixelRect TextExtent(const String& text) {
    if (text.IsEmpty() || !links.text_extent) return {};
    return links.text_extent(text.CStr(), CellWidth, CellHeight);
}

void InvalidateExtent(const PixelRect& r) {
    if (!r.IsEmpty()) InvalidateWindowPixels(nullptr, r.x1, r.y1, r.x2, r.y2);
}

}  // namespace

void SetDesktopLinks(DesktopLinks new_links) { links = std::move(new_links); }

void PaintDesktop(Bitmap& screen, int x, int y, int w, int h) {
    if (Options.no_toolbar || !links.paint_toolbar) {
        PaintWorkArea(screen, x, y, w, h);
        return;
    }
    if (!ScreenTurned) {
        int work = std::clamp(WorkColumns - x, 0, w);
        if (work > 0) PaintWorkArea(screen, x, y, work, h);
        if (work < w) links.paint_toolbar(screen, x + work, y, w - work, h);
    } else {
        int work = std::clamp(WorkRows - y, 0, h);
        if (work > 0) PaintWorkArea(screen, x, y, w, work);
        if (work < h) links.paint_toolbar(screen, x, y + work, w, h - work);
    }
}

void PaintWorkArea(Bitmap& screen, int x, int y, int w, int h) {
    PixelRect r = CellPixels(x, y, w, h);
    screen.ClipPush(r.x1, r.y1, r.x2, r.y2);
    if (!frames.empty())
        PaintFrame(screen, r);
    else if (DesktopBackground.HasPixels())
        PaintDesktopPicture(screen, r);
    else if (!links.skin_paints_background || !links.skin_paints_background())
        FillDesktopColour(screen, r.x1, r.y1, r.x2, r.y2);
    if (!desktop_text.IsEmpty() && links.draw_text)
        links.draw_text(screen, desktop_text.CStr(), CellWidth, CellHeight);
    screen.ClipPop();
}

void SetDesktopText(std::string_view text) {
    InvalidateExtent(TextExtent(desktop_text));
    desktop_text = String(text.data(), static_cast<int>(std::min<size_t>(text.size(), kTextLimit)));
    InvalidateExtent(TextExtent(desktop_text));
}

const String& DesktopText() { return desktop_text; }

void StartDesktop() {
    // Every cell shows the desktop alone, and all of it is painted once: the reset would otherwise
    // drop the start-up's first full repaint, and the toolbar would stay black until something
    // covered and uncovered it.
    ResetDirtyGrid();
    InvalidateScreenCells(0, 0, ScreenColumns, ScreenRows);
    SetDesktopPainter([](Bitmap& screen, int x1, int y1, int x2, int y2) {
        int column = PixelColumn(x1), row = PixelRow(y1);
        PaintDesktop(screen, column, row, PixelColumn(x2) - column + 1, PixelRow(y2) - row + 1);
    });
    frames.clear();
    frame_index = 0;
    std::vector<String> names = ListDirectory("files\\movie\\*.*", kListAll);
    std::sort(names.begin(), names.end(), [](const String& a, const String& b) { return a < b; });
    for (const String& name : names) {
        std::optional<Bitmap> picture = LoadPictureFile(name.CStr());
        if (!picture || picture->Width() <= 0 || picture->Height() <= 0) continue;  // folders and other files
        picture->ConvertDepth(ScreenDepth());
        frames.push_back(std::move(*picture));
    }
    if (!frames.empty())
        Log(LogCategory::Gui, 3, "desktop film: %d pictures", static_cast<int>(frames.size()));
    SetLanguageChangeListener(RetranslateWindows);
    RegisterProcess("Banner Sliding Function", BannerSlidingProcess, nullptr, kRestartFlags);
    RegisterProcess("Display Update", DisplayUpdateProcess, nullptr, kRestartFlags);
}

void StopDesktop() {
    UnregisterProcess(BannerSlidingProcess, nullptr);
    UnregisterProcess(DisplayUpdateProcess, nullptr);
    SetLanguageChangeListener(nullptr);
    frames.clear();
    frame_index = 0;
}

int DesktopFrameCount() { return static_cast<int>(frames.size()); }
int DesktopFrameIndex() { return frame_index; }

bool BannerSlidingProcess(void*) {
    if (frames.empty()) {
        SetProcessPeriod(BannerSlidingProcess, nullptr, 0);
        SetProcessFlags(BannerSlidingProcess, nullptr, kRestartFlags);
        return false;
    }
    frame_index = (frame_index + 1) % static_cast<int>(frames.size());
    InvalidateCells(nullptr, 0, 0, WorkColumns, WorkRows);
    SetProcessPeriod(BannerSlidingProcess, nullptr, 50);
    SetProcessFlags(BannerSlidingProcess, nullptr, kRunsWhenRestricted);
    return true;
}

PixelRect ScreenSaverBeam::Step(int screen_width, int screen_height) {
    counter += 5;
    if (counter > 420) {
        counter = 0;
        std::srand(static_cast<unsigned>(LocalTimeSeconds()));
        x = std::rand() % std::max(screen_width - 300, 1);
        y = std::rand() % std::max(screen_height - 50, 1);
    }
    return {x, y, x + 300, y + 50};
}

void ScreenSaverBeam::Paint(Bitmap& screen) const {
    const GlyphSet& mark = GetGlyph(kGlyphWordMark);
    int height = mark.Height();
    if (height <= 0) return;
    int s = x + counter - 100;
    screen.ClipPush(std::max(x, s), y, x + counter - 1, y + height - 1);
    mark.Draw(screen, x, y);
    screen.ClipPop();
    for (int i = 0; i < 100; ++i) {
        int l = 6350 - 127 * i;
        int q = (i <= 50 ? l : -l) / 50;
        if (q > 31) screen.FillRectShade(s + i, y, s + i, y + height - 1, -((q - 32) * 128 / 96));
    }
}

namespace {

// The saver window's one component: paints the beam over the black client area.
class BeamBox : public Component {
  public:
    BeamBox(Window& owner, const ScreenSaverBeam& beam) : beam_(beam) {
        kind = ComponentKind::PaintBox;
        width = owner.width;
        height = owner.height;
        flags = kEnabled | kVisible;
        owner.AddComponent(this);
    }
    void Draw() override { beam_.Paint(ScreenBitmap); }

  private:
    const ScreenSaverBeam& beam_;
};

struct ScreenSaver {
    Window window;
    ScreenSaverBeam beam;
    std::unique_ptr<BeamBox> box;
};

bool ScreenSaverProcess(void* context) {
    auto& saver = *static_cast<ScreenSaver*>(context);
    PixelRect r = saver.beam.Step(ScreenWidth, ScreenHeight);
    if (saver.window.shown)
        InvalidateWindowPixels(&saver.window, r.x1, r.y1, r.x2, r.y2);
    else
        InvalidateScreenCells(0, 0, ScreenColumns, ScreenRows);
    return true;
}

bool SaverShouldEnd(const PointerSample& start, bool pointer) {
    if (pointer) {
        PointerSample now = GetPointerState();
        if (std::abs(now.x - start.x) > 10 || std::abs(now.y - start.y) > 10) return true;
        if (now.buttons != 0) return true;
    }
    if (KeyAvailable()) {
        (void)GetKey();
        return true;
    }
    return CardDataPending();
}

}  // namespace

void RunScreenSaver() {
    if (CurrentParameters().video_screen_saver && links.run_video_saver) {
        links.run_video_saver();
        return;
    }
    ScreenSaver saver;
    saver.window.Init(-1, -3, ScreenColumns, ScreenRows, "Screen Saver");
    saver.window.SetBackColor(kBlack);
    saver.box = std::make_unique<BeamBox>(saver.window, saver.beam);
    saver.window.Invalidate();
    RegisterProcess("Screen Saver Process", ScreenSaverProcess, &saver, kProcessOrdinary);
    SetProcessPeriod(ScreenSaverProcess, &saver, 50);
    HidePointerCursor();
    saver.window.show(false);
    ScreenSaverProcess(&saver);

    bool pointer = PointerEnabled();
    PointerSample start = GetPointerState();
    while (!SaverShouldEnd(start, pointer)) {
        RunScheduler(100, true, Restriction::WhenNested, "Screen Saver");
        if (PendingToolbarCommand != 0) break;
    }
    UnregisterProcess(ScreenSaverProcess, &saver);
    saver.window.hide();
    PendingToolbarCommand = 0;
    saver.box.reset();
}

void RetranslateWindows(const String& old_code, const String& new_code) {
    auto retranslate = [&](const char* text) -> std::optional<String> {
        if (text[0] == 0 || text[1] == 0) return std::nullopt;
        std::optional<String> native = GlobalDictionary().NativeOf(text, old_code.CStr());
        if (!native) return std::nullopt;
        return String(GlobalDictionary().TranslateTo(native->CStr(), new_code.CStr()));
    };
    for (Window* window : WindowList) {
        if (auto title = retranslate(window->title)) window->SetCaption(title->CStr());
        for (Component* component : window->components) {
            if (auto caption = retranslate(component->caption)) {
                int length = std::min(caption->Length(), Component::kCaptionSize - 1);
                std::memcpy(component->caption, caption->CStr(), length);
                component->caption[length] = 0;
            }
        }
    }
    InvalidateScreenCells(0, 0, ScreenColumns, ScreenRows);
}

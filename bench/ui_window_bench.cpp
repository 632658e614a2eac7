// Repaint costs of the compositor on an 800 x 600 screen with a dialog of 40 buttons. Compare the
// rows of one run: "FullRepaint" against "OneButton" (one button's repaint should cost at most a
// twentieth of a full one; the "cells" and "pixels_flushed" counters show the work each did), and
// "IdlePass", which must report no pass at all ("passes" 0): an idle screen sleeps.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "figure.h"
#include "ui/components/component.h"
#include "ui/graphics/bitmap.h"
#include "ui/graphics/palette.h"
#include "ui/screen/memory_display.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/compositor.h"
#include "ui/window/dirty_grid.h"
#include "ui/window/window.h"

namespace {

// A flat coloured button whose only changing state is its colour, so a repaint of it costs a fill
// and a bevel and nothing else.
class Tile : public Component {
  public:
    Tile(Window& owner, int l, int t, int colour) : colour_(colour) {
        kind = ComponentKind::Button;
        left = l;
        top = t;
        width = 6;
        height = 4;
        flags = kFocusable | kEnabled | kVisible;
        // The window is handed a bare pointer; the tile itself stays owned by the vector in
        // Screen, which has to drop it while the window still exists.
        owner.AddComponent(this);
    }
    void Draw() override {
        ScreenBitmap.FillRect(x1, y1, x2, y2, colour_);
        ScreenBitmap.Bevel(x1, y1, x2, y2, kBevelRaised, 2, true, x1, y1);
    }
    void Recolour() {
        // The colour steps through 0 to 215 and wraps, 215 going back to 0, so two draws in a row
        // never fill with the same colour.
        colour_ = (colour_ + 1) % 216;
        Invalidate();
    }

  private:
    int colour_;
};

struct Screen {
    Screen() {
        SetScreenGeometry(kDisplayModes[1], false);
        SetScreenDepth(4);
        auto memory = std::make_unique<MemoryDisplay>(800, 600, 4);
        // Kept before the move below gives the display away, since the flushed pixel count is read
        // through it later. It is valid only until the backend is replaced.
        display = memory.get();
        (void)memory->Open(0);
        (void)memory->SetMode(800, 600, 32, 0);
        SetDisplayBackend(std::move(memory));
        ScreenBitmap.SetSize(800, 600, 4);
        ResetDirtyGrid();
        CompositorRunning = true;
        SetDesktopPainter(
            [](Bitmap& screen, int x1, int y1, int x2, int y2) { screen.FillRect(x1, y1, x2, y2, 20); });
        window = std::make_unique<Window>(1, 1, 60, 52, "buttons");
        // Eight tiles to a row with one unit between them: tile 17 lands in column 1, row 2, at
        // left 7, top 10.
        for (int i = 0; i < 40; ++i)
            tiles.push_back(std::make_unique<Tile>(*window, (i % 8) * 7, (i / 8) * 5, i));
        window->show(true);
        (void)RefreshScreen();
    }
    ~Screen() {
        // Members would be destroyed only after this body, when the painter and display are
        // already gone, so tiles and window are torn down by hand first.
        tiles.clear();
        window.reset();
        SetDesktopPainter(nullptr);
        SetDisplayBackend(nullptr);
        CompositorRunning = false;
    }
    // Turns running totals into averages for one iteration: 500 passes over 500 iterations give 1.
    // The caller takes both starting values after Screen is built, which keeps the first paint out
    // of the counts.
    void Report(benchmark::State& state, const CompositorStats& before, long pixels_before) {
        double runs = static_cast<double>(state.iterations());
        state.counters["cells"] = static_cast<double>(Stats().cells_painted - before.cells_painted) / runs;
        state.counters["passes"] = static_cast<double>(Stats().passes - before.passes) / runs;
        state.counters["pixels_flushed"] =
            static_cast<double>(display->FlushedPixels() - pixels_before) / runs;
    }
    MemoryDisplay* display;
    std::unique_ptr<Window> window;
    std::vector<std::unique_ptr<Tile>> tiles;
};

void FullRepaint(benchmark::State& state) {
    Screen screen;
    CompositorStats before = Stats();
    long pixels = screen.display->FlushedPixels();
    for (auto _ : state) {
        // Marked again on each iteration, because the refresh before it has already painted
        // everything.
        InvalidateScreenCells(0, 0, ScreenColumns, ScreenRows);
        (void)RefreshScreen();
    }
    screen.Report(state, before, pixels);
}
BENCHMARK(FullRepaint)->Unit(benchmark::kMicrosecond);

void OneButton(benchmark::State& state) {
    Screen screen;
    CompositorStats before = Stats();
    long pixels = screen.display->FlushedPixels();
    for (auto _ : state) {
        screen.tiles[17]->Recolour();
        (void)RefreshScreen();
    }
    screen.Report(state, before, pixels);
}
BENCHMARK(OneButton)->Unit(benchmark::kMicrosecond);

void IdlePass(benchmark::State& state) {
    Screen screen;
    CompositorStats before = Stats();
    long pixels = screen.display->FlushedPixels();
    // Nothing is invalidated here, so the update process is called with no work waiting.
    for (auto _ : state) benchmark::DoNotOptimize(DisplayUpdateProcess(nullptr));
    screen.Report(state, before, pixels);
    state.SetLabel("compositor passes of an idle screen");
    // Report must run first: reading a counter that was never set would create it as 0 and look
    // like a pass.
    ReportFigure(state, "passes", state.counters["passes"], 0);
}
BENCHMARK(IdlePass);

// The figure: one button's repaint over a full repaint, the medians of one run.
void OneButtonVersusFullRepaint(benchmark::State& state) {
    Screen screen;
    double one = 0, full = 0;
    for (auto _ : state) {
        one = MedianSeconds(2001, [&] {
            screen.tiles[17]->Recolour();
            (void)RefreshScreen();
        });
        full = MedianSeconds(201, [] {
            InvalidateScreenCells(0, 0, ScreenColumns, ScreenRows);
            (void)RefreshScreen();
        });
    }
    // A button at 20 microseconds against a screen at 800 gives 0.025, within the 0.05 limit.
    ReportRatio(state, "repainting one button vs the whole screen", one / full, 0.05);
}
// One iteration is enough, as the medians repeat the work themselves and a further iteration would
// overwrite both.
BENCHMARK(OneButtonVersusFullRepaint)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Text drawing and key translation costs. A cached glyph is drawn, not rendered: drawing the same
// line again costs a fraction of the first drawing after a reload, and the counters say so.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "foundation/codepage/code_pages.h"
#include "ui/fonts/fonts.h"
#include "ui/fonts/text_drawing.h"
#include "ui/graphics/bitmap.h"
#include "ui/input/key_ring.h"
#include "ui/input/keyboard.h"
#include "ui/screen/screen_geometry.h"

namespace {

const char* ConfigDir() {
    const char* dir = std::getenv("ORVANTO_CONFIG_DIR");
    return dir ? dir : "config";
}

void SetUpFonts() {
    static bool done = false;
    if (done) return;
    done = true;
    (void)InitCodePages();
    SetScreenGeometry(kDisplayModes[1], false);
    InitFonts(ConfigDir());
}

constexpr const char* kLine = "2 x Grilled sea bass with lemon     18.50";

// Each iteration draws the line into a screen-sized bitmap with a warm cache.
void BM_TextCachedGlyphs(benchmark::State& state) {
    SetUpFonts();
    Bitmap screen(800, 600, 4);
    screen.ResetClip();
    screen.OutText(10, 10, 3, 255, 0, kLine);
    const int rendered = RenderedGlyphCount();
    for (auto _ : state) screen.OutText(10, 10, 3, 255, 0, kLine);
    state.counters["renders_per_draw"] =
        static_cast<double>(RenderedGlyphCount() - rendered) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TextCachedGlyphs);

// Each iteration reloads the fonts first, so every glyph is rendered again.
void BM_TextAfterReload(benchmark::State& state) {
    SetUpFonts();
    Bitmap screen(800, 600, 4);
    screen.ResetClip();
    for (auto _ : state) {
        ReloadFonts();
        screen.OutText(10, 10, 3, 255, 0, kLine);
    }
}
BENCHMARK(BM_TextAfterReload);

// One key press and release through the keyboard process.
void BM_TranslateKey(benchmark::State& state) {
    for (auto _ : state) {
        TranslateScancode(30);
        TranslateScancode(30 | 0x80);
        ClearKeys();
    }
}
BENCHMARK(BM_TranslateKey);

}  // namespace

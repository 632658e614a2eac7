// Painting a list: only the rows that show are visited, so 10,000 items cost what 20 cost.
#include <benchmark/benchmark.h>

#include "figure.h"
#include "foundation/text/string.h"
#include "ui/components/list_box.h"
#include "ui/graphics/palette.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/window.h"

namespace {

void DrawList(benchmark::State& state) {
    SetScreenGeometry(kDisplayModes[1], false);
    DisplayModeIndex = 1;
    SetScreenDepth(4);
    ScreenBitmap.SetSize(ScreenWidth, ScreenHeight, 4);
    ScreenBitmap.ResetClip();
    Window window(0, 0, 40, 40, "bench");
    ListBox list(&window, 0, 0, 30, 30, "", 1);
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) list.AddItem(String::Format("item %d", i).Data(), i, 0);
    list.SetSelectedIndex(count / 2);
    for (auto _ : state) {
        list.Draw();
        benchmark::ClobberMemory();
    }
    state.SetLabel(String::Format("%d items", count).Data());
}
BENCHMARK(DrawList)->Arg(20)->Arg(10000);

// The figure: the median cost of painting a list of 10,000 items over that of a list of 20.
void TenThousandVersusTwentyItems(benchmark::State& state) {
    SetScreenGeometry(kDisplayModes[1], false);
    DisplayModeIndex = 1;
    SetScreenDepth(4);
    ScreenBitmap.SetSize(ScreenWidth, ScreenHeight, 4);
    ScreenBitmap.ResetClip();
    Window window(0, 0, 40, 40, "bench");
    ListBox small(&window, 0, 0, 30, 30, "", 1);
    ListBox large(&window, 0, 0, 30, 30, "", 1);
    for (int i = 0; i < 20; ++i) small.AddItem(String::Format("item %d", i).Data(), i, 0);
    for (int i = 0; i < 10000; ++i) large.AddItem(String::Format("item %d", i).Data(), i, 0);
    small.SetSelectedIndex(10);
    large.SetSelectedIndex(5000);
    double small_time = 0, large_time = 0;
    for (auto _ : state) {
        small_time = MedianSeconds(2001, [&] {
            small.Draw();
            benchmark::ClobberMemory();
        });
        large_time = MedianSeconds(2001, [&] {
            large.Draw();
            benchmark::ClobberMemory();
        });
    }
    // "Costs what 20 cost", read as at most half as dear again.
    ReportRatio(state, "painting a list: 10,000 vs 20 items", large_time / small_time, 1.5);
}
BENCHMARK(TenThousandVersusTwentyItems)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

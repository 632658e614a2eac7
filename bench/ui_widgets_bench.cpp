// Painting a list: only the rows that show are visited, so 10,000 items cost what 20 cost.
#include <benchmark/benchmark.h>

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

}  // namespace

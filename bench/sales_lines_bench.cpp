// Adding a line to an open table: the line is appended, the total recalculated and the table image
// built as a save does. Compare the rows of one run: adding to a 200-line table may cost at most
// ten times adding to a 20-line one.
#include <benchmark/benchmark.h>

#include <cstring>

#include "figure.h"
#include "sales/tables/mesa.h"

namespace {

LineItem Item(int product) {
    LineItem item;
    item.operation_type = 1;
    item.product_code = product;
    item.qnt = 1;
    item.base_price = 2.45;
    item.tax = 21;
    item.warehouse_code = 1;
    item.info_version = 1;
    std::memcpy(item.operation_time, "12:30", 6);
    std::memcpy(item.relation_time, "00:00", 6);
    std::memcpy(item.description, "Beer", 5);
    return item;
}

void AddLine(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    Mesa mesa(5, 1, true);
    mesa.Open(1, 2, 1000);
    for (int i = 0; i < lines; ++i) mesa.lines.Append(Item(i % 40 + 1));
    for (auto _ : state) {
        mesa.pending_lines.Append(Item(99));
        mesa.RecalcTotal();
        String image = mesa.BuildImage();
        benchmark::DoNotOptimize(image.CStr());
        state.PauseTiming();
        mesa.pending_lines.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(AddLine)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

// The figure: the median cost of one addition to a 200-line table over that to a 20-line one.
void TwoHundredVersusTwentyLines(benchmark::State& state) {
    Mesa small(5, 1, true), large(6, 1, true);
    small.Open(1, 2, 1000);
    large.Open(1, 2, 1001);
    for (int i = 0; i < 20; ++i) small.lines.Append(Item(i % 40 + 1));
    for (int i = 0; i < 200; ++i) large.lines.Append(Item(i % 40 + 1));
    const auto add = [](Mesa& mesa) {
        mesa.pending_lines.Append(Item(99));
        mesa.RecalcTotal();
        String image = mesa.BuildImage();
        benchmark::DoNotOptimize(image.CStr());
        mesa.pending_lines.Clear();
    };
    double small_time = 0, large_time = 0;
    for (auto _ : state) {
        small_time = MedianSeconds(2001, [&] { add(small); });
        large_time = MedianSeconds(2001, [&] { add(large); });
    }
    state.counters["small_us"] = small_time * 1e6;
    state.counters["large_us"] = large_time * 1e6;
    ReportRatio(state, "adding a line: 200-line vs 20-line table", large_time / small_time, 10);
}
BENCHMARK(TwoHundredVersusTwentyLines)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

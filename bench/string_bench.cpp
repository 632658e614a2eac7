// Appending to a String costs amortised constant time: the per-append figure ("ns_per_append")
// must stay flat from a thousand to a million appends. Compare the two rows of one run (the
// library prints the figure with an "s" suffix; the number is nanoseconds).
#include <benchmark/benchmark.h>

#include "figure.h"
#include "foundation/text/string.h"

namespace {

void AppendBytes(benchmark::State& state) {
    const int appends = static_cast<int>(state.range(0));
    for (auto _ : state) {
        String text;
        for (int i = 0; i < appends; ++i) text.AppendChar(static_cast<char>('a' + i % 26));
        benchmark::DoNotOptimize(text.Data());
    }
    state.SetItemsProcessed(state.iterations() * appends);
    state.counters["ns_per_append"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * appends * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(AppendBytes)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void AppendWords(benchmark::State& state) {
    const int appends = static_cast<int>(state.range(0));
    for (auto _ : state) {
        String text;
        for (int i = 0; i < appends; ++i) text.Append("word ");
        benchmark::DoNotOptimize(text.Data());
    }
    state.counters["ns_per_append"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * appends * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(AppendWords)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void CopySharesTheBlock(benchmark::State& state) {
    String big = String::Repeat("x", 1 << 20);
    for (auto _ : state) {
        String copy = big;
        benchmark::DoNotOptimize(copy.Data());
    }
}
BENCHMARK(CopySharesTheBlock);

// The figure: the median cost of an append to a string of a million over that to one of a thousand.
void MillionVersusThousandAppends(benchmark::State& state) {
    const auto append = [](int appends) {
        String text;
        for (int i = 0; i < appends; ++i) text.Append("word ");
        benchmark::DoNotOptimize(text.Data());
    };
    double small = 0, large = 0;
    for (auto _ : state) {
        small = MedianSeconds(1001, [&] { append(1000); }) / 1000;
        large = MedianSeconds(11, [&] { append(1000000); }) / 1000000;
    }
    // "Flat", read as at most half as dear again.
    ReportRatio(state, "string: an append to 1,000,000 vs to 1,000", large / small, 1.5);
}
BENCHMARK(MillionVersusThousandAppends)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

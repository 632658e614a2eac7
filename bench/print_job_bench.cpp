// Appending to a print job costs constant time per line: the per-line figure ("ns_per_line") must
// stay flat from a thousand to a hundred thousand lines. Compare the two rows of one run (the
// library prints the figure with an "s" suffix; the number is nanoseconds).
#include <benchmark/benchmark.h>

#include "documents/jobs/print_job.h"
#include "figure.h"

namespace {

void AppendLines(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        PrintJob job;
        job.AddControl(PrintCode::StartDocument);
        for (int i = 0; i < lines; ++i) {
            job.AddText("2 x Espresso");
            job.AddRightLine("3,00");
        }
        job.AddControl(PrintCode::EndDocument);
        benchmark::DoNotOptimize(job.LineNodeCount());
    }
    state.counters["ns_per_line"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * lines * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(AppendLines)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The figure: the median cost of a line in a job of 100,000 lines over that in a job of 1,000.
void HundredThousandVersusThousandLines(benchmark::State& state) {
    const auto build = [](int lines) {
        PrintJob job;
        job.AddControl(PrintCode::StartDocument);
        for (int i = 0; i < lines; ++i) {
            job.AddText("2 x Espresso");
            job.AddRightLine("3,00");
        }
        job.AddControl(PrintCode::EndDocument);
        benchmark::DoNotOptimize(job.LineNodeCount());
    };
    double small = 0, large = 0;
    for (auto _ : state) {
        small = MedianSeconds(201, [&] { build(1000); }) / 1000;
        large = MedianSeconds(11, [&] { build(100000); }) / 100000;
    }
    state.counters["small_ns_per_line"] = small * 1e9;
    state.counters["large_ns_per_line"] = large * 1e9;
    // "Flat", read as at most half as dear again.
    ReportRatio(state, "print job: a line of 100,000 vs of 1,000", large / small, 1.5);
}
BENCHMARK(HundredThousandVersusThousandLines)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Appending to a print job costs constant time per line: the per-line figure ("ns_per_line") must
// stay flat from a thousand to a hundred thousand lines. Compare the two rows of one run (the
// library prints the figure with an "s" suffix; the number is nanoseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "bench_folder.h"
#include "documents/jobs/print_job.h"
#include "figure.h"
#include "foundation/files/file_stream.h"

namespace {

PrintJob Receipt(int lines);

void AppendLines(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(Receipt(lines).LineNodeCount());
    state.counters["ns_per_line"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * lines * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(AppendLines)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

PrintJob Receipt(int lines) {
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    for (int i = 0; i < lines; ++i) {
        job.AddText("2 x Espresso");
        job.AddRightLine("3,00");
    }
    job.AddControl(PrintCode::EndDocument);
    return job;
}

// The job as it reaches the paper of a file printer: built, written to its spool form, read back
// by the printer's terminal and written out as lines.
void PrintEndToEnd(int lines, const char* path) {
    PrintJob job = Receipt(lines);
    const String spooled = job.Serialize();
    PrintJob received;
    if (!received.Deserialize(spooled.View())) std::abort();
    FileStream file;
    if (!file.Open(path, FileMode::Write) || !received.WriteText(file)) std::abort();
}

// The figures: the cost of a line in a job of 100,000 lines over that of a line in jobs of 1,000,
// the fastest of rounds taken in turns, by CPU time.
//  - End to end (the ratio): one job of 100,000 lines against one of 1,000, each built, spooled,
//    read back and written out, as a user waits for it.
//  - Building alone: one job of 100,000 lines against 100 jobs of 1,000 built and held together,
//    so that both sides fill the same memory and only the length of a job differs. A job of
//    100,000 lines fills about 100 MiB, far past the caches, where 1,000 lines built again and
//    again stay in them; "warm_small_ns_per_line" gives that cheaper side beside it.
void HundredThousandVersusThousandLines(benchmark::State& state) {
    BenchFolder folder;
    TwoSides step, whole;
    double warm = 1e300;
    for (auto _ : state) {
        step = FastestInTurns(
            9,
            [] {
                std::vector<PrintJob> jobs;
                jobs.reserve(100);
                for (int i = 0; i < 100; ++i) jobs.push_back(Receipt(1000));
                benchmark::DoNotOptimize(jobs.back().LineNodeCount());
            },
            [] { benchmark::DoNotOptimize(Receipt(100000).LineNodeCount()); });
        whole = FastestInTurns(
            9, [] { PrintEndToEnd(1000, "small.txt"); }, [] { PrintEndToEnd(100000, "large.txt"); });
        for (int i = 0; i < 201; ++i)
            warm =
                std::min(warm, CpuSeconds([] { benchmark::DoNotOptimize(Receipt(1000).LineNodeCount()); }));
    }
    const double small = step.small / 100000, large = step.large / 100000;
    state.counters["small_ns_per_line"] = small * 1e9;
    state.counters["large_ns_per_line"] = large * 1e9;
    state.counters["warm_small_ns_per_line"] = warm / 1000 * 1e9;
    state.counters["whole_small_ns_per_line"] = whole.small / 1000 * 1e9;
    state.counters["whole_large_ns_per_line"] = whole.large / 100000 * 1e9;
    // "Flat", read as at most half as dear again.
    ReportRatio(state, "print job: a line of 100,000 vs of 1,000",
                (whole.large / 100000) / (whole.small / 1000), 1.5);
    ReportFigure(state, "ratio_building_alone", large / small, 1.5);
}
BENCHMARK(HundredThousandVersusThousandLines)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

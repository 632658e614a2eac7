// Choosing the Code 128 sets costs constant time per character: the per-character figure
// ("ns_per_char") must stay flat from 32 to 100000 characters of mixed digits and letters, where a
// search over every set choice would double with each digit pair.
#include <benchmark/benchmark.h>

#include <string>

#include "drivers/printers/printer_barcodes.h"
#include "figure.h"

namespace {

std::string MixedContent(int length) {
    std::string content;
    for (int i = 0; i < length; ++i) content += (i % 7 == 3) ? 'x' : static_cast<char>('0' + i % 10);
    return content;
}

void ChooseSets(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    const std::string content = MixedContent(length);
    for (auto _ : state) benchmark::DoNotOptimize(EncodePrinterCode128(content));
    state.counters["ns_per_char"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * length * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ChooseSets)->Arg(32)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The figure: the median cost of a character in 100,000 characters over that in 1,000.
void HundredThousandVersusThousandCharacters(benchmark::State& state) {
    const std::string small_content = MixedContent(1000), large_content = MixedContent(100000);
    double small = 0, large = 0;
    for (auto _ : state) {
        small =
            MedianSeconds(501, [&] { benchmark::DoNotOptimize(EncodePrinterCode128(small_content)); }) / 1000;
        large = MedianSeconds(21, [&] { benchmark::DoNotOptimize(EncodePrinterCode128(large_content)); }) /
                100000;
    }
    // "Flat", read as at most half as dear again.
    ReportRatio(state, "Code 128 sets: a character of 100,000 vs of 1,000", large / small, 1.5);
}
BENCHMARK(HundredThousandVersusThousandCharacters)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

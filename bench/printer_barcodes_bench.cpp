// Choosing the Code 128 sets costs constant time per character: the per-character figure
// ("ns_per_char") must stay flat from 32 to 100000 characters of mixed digits and letters, where a
// search over every set choice would double with each digit pair.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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

// The figure: the cost of a character in a code of 100,000 over that in codes of 1,000, the
// fastest of rounds taken in turns, by CPU time. The small side encodes 100 codes of 1,000 and holds
// their symbols together, so that both sides fill the same memory and only the length of a code
// differs; "warm_small_ns_per_char" gives one code of 1,000 encoded again and again, which stays in
// the caches. No printer form takes such a long code (a printer command holds 255 bytes, a picture
// 32 characters), so no user waits for one end to end.
void HundredThousandVersusThousandCharacters(benchmark::State& state) {
    const std::string small_content = MixedContent(1000), large_content = MixedContent(100000);
    TwoSides sides;
    double warm = 1e300;
    for (auto _ : state) {
        sides = FastestInTurns(
            21,
            [&] {
                std::vector<std::optional<std::vector<Code128Symbol>>> codes;
                codes.reserve(100);
                for (int i = 0; i < 100; ++i) codes.push_back(EncodePrinterCode128(small_content));
                benchmark::DoNotOptimize(codes.back());
            },
            [&] { benchmark::DoNotOptimize(EncodePrinterCode128(large_content)); });
        for (int i = 0; i < 501; ++i)
            warm = std::min(
                warm, CpuSeconds([&] { benchmark::DoNotOptimize(EncodePrinterCode128(small_content)); }));
    }
    const double small = sides.small / 100000, large = sides.large / 100000;
    state.counters["small_ns_per_char"] = small * 1e9;
    state.counters["large_ns_per_char"] = large * 1e9;
    state.counters["warm_small_ns_per_char"] = warm / 1000 * 1e9;
    // "Flat", read as at most half as dear again.
    ReportRatio(state, "Code 128 sets: a character of 100,000 vs of 1,000", large / small, 1.5);
}
BENCHMARK(HundredThousandVersusThousandCharacters)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Choosing the Code 128 sets costs constant time per character: the per-character figure
// ("ns_per_char") must stay flat from 32 to 100000 characters of mixed digits and letters, where a
// search over every set choice would double with each digit pair.
#include <benchmark/benchmark.h>

#include <string>

#include "drivers/printers/printer_barcodes.h"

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

}  // namespace

#pragma once
// A figure that the program is held to: a value measured in one run and the bound it may not pass.
// Each is a pair of counters of the benchmark's row, "ratio" and "bound" (or "<name>" and
// "<name>_bound" for a further figure of the same row), and the row's label says what was compared.
// scripts/bench reads them from the JSON output of every benchmark program into one table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

inline void ReportRatio(benchmark::State& state, const char* what, double ratio, double bound) {
    state.counters["ratio"] = ratio;
    state.counters["bound"] = bound;
    state.SetLabel(what);
}

inline void ReportFigure(benchmark::State& state, const std::string& name, double value, double bound) {
    state.counters[name] = value;
    state.counters[name + "_bound"] = bound;
}

// The median time in seconds of `runs` calls of `work`, each timed alone.
template <typename Work>
double MedianSeconds(int runs, Work&& work) {
    std::vector<double> times;
    times.reserve(static_cast<size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    return times[times.size() / 2];
}

#pragma once
// A figure that the program is held to: a value measured in one run and the bound it may not pass.
// Each is a pair of counters of the benchmark's row, "ratio" and "bound" (or "<name>" and
// "<name>_bound" for a further figure of the same row), and the row's label says what was compared.
// scripts/bench reads them from the JSON output of every benchmark program into one table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <type_traits>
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

// The CPU time this thread has used, in seconds. On a shared machine the wall time of a step also
// holds the time other work kept the core, the thread's CPU time only what the step itself cost.
inline double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The CPU time in seconds of one call of `work`.
template <typename Work>
double CpuSeconds(Work&& work) {
    const double start = ThreadCpuSeconds();
    work();
    return ThreadCpuSeconds() - start;
}

// The two sides of a ratio, each the fastest of its rounds.
struct TwoSides {
    double small = 1e300;
    double large = 1e300;
    double Ratio() const { return large / small; }
};

// Runs `small` and `large` in turns, `rounds` times each, and keeps each side's fastest round.
// Each side returns the seconds its round took (or is timed here by its CPU time when it returns
// nothing). Taking turns gives both sides the same moments of the machine, and the fastest round
// is the one the machine's other work disturbed least: that work only ever adds time.
template <typename Small, typename Large>
TwoSides FastestInTurns(int rounds, Small&& small, Large&& large) {
    const auto time = [](auto& side) {
        if constexpr (std::is_void_v<decltype(side())>)
            return CpuSeconds(side);
        else
            return static_cast<double>(side());
    };
    TwoSides fastest;
    for (int i = 0; i < rounds; ++i) {
        fastest.small = std::min(fastest.small, time(small));
        fastest.large = std::min(fastest.large, time(large));
    }
    return fastest;
}

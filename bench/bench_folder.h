#pragma once
// Shared by the table benchmarks: a stopwatch, and a fresh working folder holding files/data and
// temp, with the journal ready to commit, removed again at the end.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/journal/journal.h"

using BenchClock = std::chrono::steady_clock;

inline double Seconds(BenchClock::time_point since) {
    return std::chrono::duration<double>(BenchClock::now() - since).count();
}

struct BenchFolder {
    BenchFolder() {
        char pattern[] = "/tmp/orvanto-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        path = pattern;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
        std::filesystem::create_directories("files/data");
        std::filesystem::create_directories("temp");
        Journal::Instance().Reset();
        RecoverLostTransactions();
    }
    ~BenchFolder() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(path);
    }
    std::string path;
    std::filesystem::path previous;
};

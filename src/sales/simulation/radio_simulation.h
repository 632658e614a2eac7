#pragma once
// The radio simulation: a synthetic stream of hand-held requests built at random from the script
// "simulate.ini" and run by the same operations that serve a real hand-held, as terminal 1 and
// employee 1, so that the table and order paths can be exercised for hours without people. The
// random sequence always starts from the same state, so a script on the same data repeats.
//
// Script: the start delay and the duration in seconds, then sections "[n]" for terminal n; only
// this terminal's section is read. Each entry of a section is five lines: the command letter, the
// tables and the articles it may use (range sets), the requests per interval and the interval in
// seconds.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "devices/radio/radio_requests.h"
#include "foundation/regex/range_set.h"

class FileStream;

struct SimulationEntry {
    int letter = 0;
    RangeSet tables;
    RangeSet articles;
    int count = 0;
    int interval = 0;      // seconds
    int64_t next_due = 0;  // ticks; 0 = at once
};

class RadioSimulation {
  public:
    // Reads the script for terminal. False (nothing read) when it is empty. Entries whose rate
    // gives no gap between requests (count 0, or more requests than ticks in the interval) are
    // left out.
    bool Load(FileStream& script, int terminal, int64_t now);
    // One pass at now: runs the entries that are due. False once the duration has passed.
    bool Tick(int64_t now, std::span<const int> table_numbers);
    // Builds one request for the entry (without running it); nullopt when no table of the list
    // is in its set.
    std::optional<RadioRequestRecord> BuildRequest(SimulationEntry& entry,
                                                   std::span<const int> table_numbers);

    // A fresh draw: 0 to 32748.
    int Draw();
    const std::vector<SimulationEntry>& Entries() const { return entries_; }
    // Whether this terminal had a section in the script.
    bool HasSection() const { return has_section_; }
    // The requests run so far.
    int Requests() const { return requests_; }

  private:
    bool AcceptProduct(int code, bool whole_table_series) const;
    int DrawArticle(const SimulationEntry& entry);

    std::vector<SimulationEntry> entries_;
    int64_t start_ = 0;
    int delay_ = 0;
    int duration_ = 0;
    int random_ = 1234;
    bool has_section_ = false;
    int requests_ = 0;
};

// Runs a request as a hand-held's: 'O' as a staff command, any other letter noted and run as a
// table command, with the request being served for terminal 1.
void RunSimulatedRequest(const RadioRequestRecord& request);

// Reads "simulate.ini" and, when it is usable, registers the "Simulation Process" (every 100 ms).
void StartSimulation();

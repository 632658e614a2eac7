#pragma once
// The Glory operation archive: every operator operation that succeeds is stored as a short text
// in the day's document archive (class 5), and the history window lists a day's entries, shows one
// entry's lines and prints either. A past day is read from that day's archived tables.
#include <optional>
#include <vector>

#include "cashmachines/glory/glory_driver.h"
#include "documents/jobs/print_job.h"

class Table;

// The lines stored for the pending request's reply; nullopt when nothing is stored (an empty
// list stores the entry alone).
std::optional<std::vector<String>> GloryArchiveLines(GloryState& state, GloryMsg pending);

struct GloryHistoryEntry {
    int code = 0;
    int process = 0;
    int64_t timestamp = 0;
    int doc_type = 0;
    String date, time, employee;
    bool has_value = false;  // sales and refunds show a value
    double value = 0;
    std::vector<String> lines;
};

// The cash-machine entries of a day's archive tables, oldest first.
std::vector<GloryHistoryEntry> GloryHistoryOf(const Table* headers, const Table* details,
                                              const Table* documents);
void BuildGloryHistoryPrintout(const std::vector<GloryHistoryEntry>& entries, PrintJob& job);
void BuildGloryHistoryDetailPrintout(const GloryHistoryEntry& entry, PrintJob& job);
// Asks for the day, then lists its entries.
void ShowGloryHistory();

#include "foundation/log/log_compressor.h"

#include <cstdlib>

namespace {

// Seconds of the day from the six digits of "hh:mm:ss".
int SecondsOfDay(std::string_view line) {
    auto two = [&](size_t at) { return (line[at] - '0') * 10 + (line[at + 1] - '0'); };
    return two(0) * 3600 + two(3) * 60 + two(6);
}

// The millisecond count that follows "hh:mm:ss (".
long Millis(const String& line) {
    return line.Length() > 10 ? std::strtol(line.CStr() + 10, nullptr, 10) : 0;
}

}  // namespace

String LogCompressor::Compress(std::string_view line) {
    if (line.size() >= kSlotSize) line = line.substr(0, kSlotSize - 1);
    int slot = position_;
    ring_[slot] = String(line);
    position_ = (position_ + 1) % kRingSize;
    if (count_ < kRingSize) ++count_;

    const String& current = ring_[slot];
    const int length = current.Length();
    if (length < kTimePrefix) return current;

    int best_k = 0, best_start = 0, best_run = 0;
    for (int k = 2; k <= count_; ++k) {
        if (best_k && best_k + 2 * best_run < k) break;
        const String& candidate = ring_[(slot - (k - 1) + kRingSize) % kRingSize];
        if (candidate.Length() != length) continue;
        int start = kTimePrefix;
        while (start < length && current[start] == candidate[start]) ++start;
        int run = 0;
        if (start < length) {
            int end = length - 1;
            while (end > start && current[end] == candidate[end]) --end;
            run = end - start + 1;
        }
        if (!best_k || run < best_run) {
            best_k = k;
            best_start = start;
            best_run = run;
        }
        if (run == 0) break;
    }
    if (!best_k || best_run > kMaxRun) return current;

    const String& previous = ring_[(slot - 1 + kRingSize) % kRingSize];
    int previous_seconds = SecondsOfDay(previous.View());
    int seconds = SecondsOfDay(current.View());
    if (seconds < previous_seconds) seconds += 86400;
    long millis = Millis(current) - Millis(previous);
    char marker = static_cast<char>(best_k + 63);

    String out;
    if (millis == 0)
        out.AppendChar(marker);
    else if (seconds == previous_seconds)
        out.AppendFormat("%c%ld", marker, millis);
    else
        out.AppendFormat("%c%ld|%d", marker, millis, seconds - previous_seconds);
    if (best_run > 0) out.AppendFormat("%d|%.*s", best_start, best_run, current.CStr() + best_start);
    return out;
}

#pragma once
// The differential form of log lines. Every line starts with a 22-character time prefix
// "hh:mm:ss (nnnnnnn ms)"; a line that differs from one of the last 64 lines in a short run of
// characters is written as a marker naming that line, the time differences from the previous line and
// the differing run. A reader rebuilds it from the line the marker names.
#include <array>
#include <string_view>

#include "foundation/text/string.h"

class LogCompressor {
  public:
    static constexpr int kRingSize = 64;
    static constexpr int kSlotSize = 1024;
    static constexpr int kTimePrefix = 22;
    // A run longer than this leaves the line as it is.
    static constexpr int kMaxRun = 15;

    // Remembers line and returns the text to write in its place.
    String Compress(std::string_view line);

  private:
    std::array<String, kRingSize> ring_;
    int count_ = 0;
    int position_ = 0;
};

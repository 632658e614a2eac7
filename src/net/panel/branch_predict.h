#pragma once
// An adaptive model over a few branches: it remembers the last window of branches coded and gives
// each branch a frequency of 4 per occurrence in that window plus 1, out of a constant total. The
// counts sit in a Fenwick tree so the start of a branch is a logarithmic sum.
#include <cstdint>
#include <vector>

#include "net/panel/panel_range_encoder.h"

class BranchPredict {
  public:
    // A window of `window` branches out of `branches`, all branch 0 at first.
    BranchPredict(int window, int branches);

    // Codes a branch (0 <= branch < branches) and moves the window on.
    void Encode(PanelRangeEncoder& coder, int branch);

    uint32_t Total() const { return total_; }

  private:
    static constexpr uint32_t kInsideWindow = 4;

    uint32_t CountBefore(int branch) const;
    void AddCount(int branch, int delta);

    int branches_;
    uint32_t total_;
    std::vector<uint8_t> window_;
    size_t position_ = 0;
    std::vector<int> counts_;
    std::vector<int> tree_;
};

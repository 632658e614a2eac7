#include "net/panel/branch_predict.h"

BranchPredict::BranchPredict(int window, int branches)
    : branches_(branches),
      total_(static_cast<uint32_t>(branches) + kInsideWindow * static_cast<uint32_t>(window)),
      window_(static_cast<size_t>(window), 0),
      counts_(static_cast<size_t>(branches), 0),
      tree_(static_cast<size_t>(branches) + 1, 0) {
    AddCount(0, window);
}

uint32_t BranchPredict::CountBefore(int branch) const {
    int sum = 0;
    for (int i = branch; i > 0; i -= i & -i) sum += tree_[static_cast<size_t>(i)];
    return static_cast<uint32_t>(sum);
}

void BranchPredict::AddCount(int branch, int delta) {
    counts_[static_cast<size_t>(branch)] += delta;
    for (int i = branch + 1; i <= branches_; i += i & -i) tree_[static_cast<size_t>(i)] += delta;
}

void BranchPredict::Encode(PanelRangeEncoder& coder, int branch) {
    uint32_t size = static_cast<uint32_t>(counts_[static_cast<size_t>(branch)]) * kInsideWindow + 1;
    uint32_t start = CountBefore(branch) * kInsideWindow + static_cast<uint32_t>(branch);
    coder.Encode(size, start, total_);
    AddCount(window_[position_], -1);
    window_[position_] = static_cast<uint8_t>(branch);
    AddCount(branch, 1);
    position_ = (position_ + 1) % window_.size();
}

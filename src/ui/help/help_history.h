#pragma once
// The pages the help viewer came from, newest last. It holds 16 pages; a push on a full history
// drops the oldest.
#include <cstdint>
#include <deque>
#include <optional>

class HelpHistory {
  public:
    static constexpr size_t kCapacity = 16;

    void Push(int32_t code) {
        if (codes_.size() == kCapacity) codes_.pop_front();
        codes_.push_back(code);
    }
    // The newest page, removed; nullopt when the history is empty.
    std::optional<int32_t> Pop() {
        if (codes_.empty()) return std::nullopt;
        int32_t code = codes_.back();
        codes_.pop_back();
        return code;
    }
    bool IsEmpty() const { return codes_.empty(); }
    size_t Size() const { return codes_.size(); }

  private:
    std::deque<int32_t> codes_;
};

#pragma once
// RangeSet: a set of non-negative integers written as comma-separated items of up to four numbers
// "from:to:step:count" (a run of count values every step values, from from to to), e.g.
// "1,5:7,10:20:5" = {1, 5, 6, 7, 10, 15, 20}. Configuration uses it to name several terminals,
// codes or numbers at once.
#include <cstdint>
#include <vector>

class RangeSet {
  public:
    struct Range {
        int from;
        int to;
        int step;
        int count;
        bool Contains(int v) const noexcept {
            return v >= from && v <= to && (static_cast<int64_t>(v) - from) % step < count;
        }
    };

    RangeSet() = default;

    // Replaces the set with the ranges of text. False on a syntax error (an empty text, a missing
    // or negative number, a step below 1, an unexpected byte); the ranges read before it stay. A
    // null text gives an empty set.
    [[nodiscard]] bool Parse(const char* text);
    void Clear() noexcept;
    bool IsEmpty() const noexcept { return ranges_.empty(); }
    const std::vector<Range>& Ranges() const noexcept { return ranges_; }

    bool Contains(int v) const noexcept;
    // Walk in increasing order: First restarts and gives the smallest member, Next the member after
    // the last one given; -1 when there is none (Next keeps giving -1 until First).
    int First();
    int Next();
    // The member after n steps from the smallest (n = 0 is the smallest); -1 when there are fewer.
    int Nth(int n) const;
    // Number of distinct members.
    int Count() const;
    // The largest member; 0 for an empty set.
    int MaxMember() const noexcept;
    // The smallest member of the set with fewer members (other on a tie) that the other set also
    // holds; 0 when none.
    int FirstCommon(const RangeSet& other) const;

  private:
    static constexpr int kWalkDone = -2;
    // The smallest member above after, or -1.
    int NextAfter(int after) const noexcept;

    std::vector<Range> ranges_;
    int cursor_ = kWalkDone;
};

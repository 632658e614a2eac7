#include "foundation/regex/range_set.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

void SkipControl(const char*& p) {
    while (*p && static_cast<unsigned char>(*p) < '!') ++p;
}

}  // namespace

void RangeSet::Clear() noexcept {
    ranges_.clear();
    cursor_ = kWalkDone;
}

bool RangeSet::Parse(const char* text) {
    Clear();
    if (!text) return true;
    const char* p = text;
    for (;;) {
        Range range{0, 0, 1, 1};
        for (int field = 0;; ++field) {
            SkipControl(p);
            char* end = nullptr;
            errno = 0;
            long value = std::strtol(p, &end, 10);
            if (end == p || value < 0 || value > INT_MAX || errno == ERANGE) return false;
            p = end;
            int v = static_cast<int>(value);
            if (field == 0) range.from = range.to = v;
            if (field == 1) range.to = v;
            if (field == 2) range.step = v;
            if (field == 3) range.count = v;
            // A step of 0 would make the membership test divide by zero.
            if (range.step < 1) return false;
            SkipControl(p);
            if (*p == '\0') {
                ranges_.push_back(range);
                return true;
            }
            if (*p == ',') {
                ++p;
                break;
            }
            if (*p != ':') return false;
            ++p;
            if (field == 3) {
                // A ':' after the fourth number ends the whole text.
                ranges_.push_back(range);
                return true;
            }
        }
        ranges_.push_back(range);
    }
}

bool RangeSet::Contains(int v) const noexcept {
    return std::any_of(ranges_.begin(), ranges_.end(), [v](const Range& r) { return r.Contains(v); });
}

int RangeSet::NextAfter(int after) const noexcept {
    int64_t best = -1;
    for (const Range& r : ranges_) {
        int64_t cursor = after, candidate;
        if (cursor >= r.to) continue;
        if (cursor < r.from) {
            candidate = r.from;
        } else {
            int64_t offset = (cursor - r.from) % r.step;
            candidate = offset < r.count - 1 ? cursor + 1 : cursor + r.step - offset;
        }
        if (candidate > r.to || r.count < 1) continue;
        if (best < 0 || candidate < best) best = candidate;
    }
    return static_cast<int>(best);
}

int RangeSet::First() {
    cursor_ = -1;
    return Next();
}

int RangeSet::Next() {
    if (cursor_ == kWalkDone) return -1;
    int next = NextAfter(cursor_);
    cursor_ = next < 0 ? kWalkDone : next;
    return next;
}

int RangeSet::Nth(int n) const {
    if (n < 0) return -1;
    int member = NextAfter(-1);
    for (; n > 0 && member >= 0; --n) member = NextAfter(member);
    return member;
}

int RangeSet::Count() const {
    bool simple = true;
    int64_t low = 0, high = -1;
    for (size_t i = 0; i < ranges_.size() && simple; ++i) {
        const Range& r = ranges_[i];
        if (r.count > r.step || r.count < 1 || r.from > r.to) simple = false;
        if (i > 0 && r.from <= high && r.to >= low) simple = false;
        low = i == 0 ? r.from : std::min<int64_t>(low, r.from);
        high = i == 0 ? r.to : std::max<int64_t>(high, r.to);
    }
    if (simple) {
        int64_t total = 0;
        for (const Range& r : ranges_) {
            int64_t span = static_cast<int64_t>(r.to) - r.from + 1;
            total += span / r.step * r.count + std::min<int64_t>(span % r.step, r.count);
        }
        return static_cast<int>(total);
    }
    int count = 0;
    for (int member = NextAfter(-1); member >= 0; member = NextAfter(member)) ++count;
    return count;
}

int RangeSet::MaxMember() const noexcept {
    int best = 0;
    for (const Range& r : ranges_) {
        if (r.from > r.to || r.count < 1) continue;
        int64_t offset = (static_cast<int64_t>(r.to) - r.from) % r.step;
        int64_t largest = offset < r.count ? r.to : r.to - (offset - (r.count - 1));
        if (largest > best) best = static_cast<int>(largest);
    }
    return best;
}

int RangeSet::FirstCommon(const RangeSet& other) const {
    const RangeSet& smaller = Count() < other.Count() ? *this : other;
    const RangeSet& larger = &smaller == this ? other : *this;
    for (int member = smaller.NextAfter(-1); member >= 0; member = smaller.NextAfter(member))
        if (larger.Contains(member)) return member;
    return 0;
}

#pragma once
// PtrArray<T>: the program's growable list of pointers. It never owns what the pointers point to:
// removing an item or destroying the array leaves the objects alone. Lists of records, processes,
// components and tree nodes are PtrArrays; what is owned lives elsewhere (a value, a std::vector or
// a std::unique_ptr).
//
// Compare callbacks return negative, 0 or positive; predicates return true for a match. Iteration
// with First/Next uses a caller-held index and stops at the first null item.
#include <algorithm>
#include <utility>
#include <vector>

template <typename T>
class PtrArray {
  public:
    PtrArray() = default;

    int Count() const noexcept { return static_cast<int>(items_.size()); }
    bool IsEmpty() const noexcept { return items_.empty(); }
    // Makes room for at least count items without changing the items.
    void EnsureCapacity(int count) { items_.reserve(count); }

    void Append(T* item) { items_.push_back(item); }
    // Inserts before index; an index at or past Count() appends.
    void InsertAt(T* item, int index) {
        if (index < 0) index = 0;
        items_.push_back(item);
        if (index < Count() - 1) std::rotate(items_.begin() + index, items_.end() - 1, items_.end());
    }
    void Prepend(T* item) { InsertAt(item, 0); }
    // Binary search with compare(item, items[mid]): an equal item found puts the new one before it;
    // otherwise it goes where the search ends.
    template <typename Compare>
    void InsertSorted(T* item, Compare compare) {
        int low = 0, high = Count() - 1;
        while (low <= high) {
            int mid = (low + high) / 2;
            int c = compare(item, items_[mid]);
            if (c == 0) {
                InsertAt(item, mid);
                return;
            }
            if (c > 0)
                low = mid + 1;
            else
                high = mid - 1;
        }
        InsertAt(item, low);
    }
    // Cuts the list to count items, or extends it with null items.
    void SetCount(int count) { items_.resize(count < 0 ? 0 : count, nullptr); }
    // False when index is out of range.
    bool RemoveAt(int index) {
        if (index < 0 || index >= Count()) return false;
        items_.erase(items_.begin() + index);
        return true;
    }
    // Removes the first occurrence of the pointer; false when absent.
    bool Remove(const T* item) { return RemoveAt(IndexOf(item)); }
    // Removes and returns the last item; null when empty.
    T* Pop() {
        if (items_.empty()) return nullptr;
        T* last = items_.back();
        items_.pop_back();
        return last;
    }
    // Removes the null items, keeping the order of the others.
    void Pack() { std::erase(items_, nullptr); }
    // Forgets every pointer (the objects are not freed).
    void Clear() noexcept {
        items_.clear();
        items_.shrink_to_fit();
    }

    // The item, or null when index is out of range.
    T* Get(int index) const noexcept {
        return static_cast<unsigned>(index) < items_.size() ? items_[index] : nullptr;
    }
    T* operator[](int index) const noexcept { return Get(index); }
    // Replaces the item at index; ignored when out of range.
    void Set(int index, T* item) noexcept {
        if (static_cast<unsigned>(index) < items_.size()) items_[index] = item;
    }
    void SetLast(T* item) noexcept {
        if (!items_.empty()) items_.back() = item;
    }
    T* Front() const noexcept { return items_.empty() ? nullptr : items_.front(); }
    T* Last() const noexcept { return items_.empty() ? nullptr : items_.back(); }
    T* const* Items() const noexcept { return items_.data(); }

    // First index of the pointer (by identity), or -1.
    int IndexOf(const T* item) const noexcept {
        auto at = std::find(items_.begin(), items_.end(), item);
        return at == items_.end() ? -1 : static_cast<int>(at - items_.begin());
    }
    bool Contains(const T* item) const noexcept { return IndexOf(item) >= 0; }
    // Index of the first item from start for which match(item) holds, or -1.
    template <typename Predicate>
    int FindIf(Predicate match, int start = 0) const {
        for (int i = start < 0 ? 0 : start; i < Count(); ++i)
            if (match(items_[i])) return i;
        return -1;
    }
    template <typename Predicate>
    bool AnyIf(Predicate match) const {
        return FindIf(match) >= 0;
    }
    template <typename Predicate>
    T* FirstIf(Predicate match) const {
        return Get(FindIf(match));
    }
    // The (n+1)-th matching item, or null.
    template <typename Predicate>
    T* NthIf(Predicate match, int n) const {
        for (T* item : items_)
            if (match(item) && n-- == 0) return item;
        return nullptr;
    }

    // Walks with a caller-held index: First sets it to 0; both stop (null) at the end or at the first
    // null item.
    T* First(int& it) const noexcept {
        it = 0;
        return Get(0);
    }
    T* Next(int& it) const noexcept { return Get(++it); }
    T* AtIterator(int it) const noexcept { return Get(it); }
    // Sets it to the index of item; false (and it = 0) when item is absent.
    bool SeekIterator(int& it, const T* item) const noexcept {
        it = IndexOf(item);
        if (it >= 0) return true;
        it = 0;
        return false;
    }

    // Stable sort: equal items keep their order.
    template <typename Compare>
    void Sort(Compare compare) {
        SortRange(0, Count() - 1, compare);
    }
    // Sorts items[first..last], both inclusive.
    template <typename Compare>
    void SortRange(int first, int last, Compare compare) {
        if (first < 0) first = 0;
        if (last >= Count()) last = Count() - 1;
        if (last <= first) return;
        std::stable_sort(items_.begin() + first, items_.begin() + last + 1,
                         [&](T* a, T* b) { return compare(a, b) < 0; });
    }
    // On a list sorted by compare(key, item): the index of an equal item, or -1.
    template <typename Key, typename Compare>
    int BinarySearch(const Key& key, Compare compare) const {
        int low = 0, high = Count() - 1;
        while (low <= high) {
            int mid = (low + high) / 2;
            int c = compare(key, items_[mid]);
            if (c == 0) return mid;
            if (c > 0)
                low = mid + 1;
            else
                high = mid - 1;
        }
        return -1;
    }
    template <typename Key, typename Compare>
    T* BinaryFind(const Key& key, Compare compare) const {
        return Get(BinarySearch(key, compare));
    }
    // Reorders the items so that the members of each group (same(a, b) an equivalence) follow the
    // group's first member, groups in the order of their first members, members in list order.
    template <typename Same>
    void GroupBy(Same same) {
        std::vector<T*> grouped;
        grouped.reserve(items_.size());
        std::vector<bool> taken(items_.size(), false);
        for (size_t j = 0; j < items_.size(); ++j) {
            if (taken[j]) continue;
            grouped.push_back(items_[j]);
            for (size_t k = j + 1; k < items_.size(); ++k)
                if (!taken[k] && same(items_[j], items_[k])) {
                    taken[k] = true;
                    grouped.push_back(items_[k]);
                }
        }
        items_ = std::move(grouped);
    }
    void Reverse() { std::reverse(items_.begin(), items_.end()); }
    // Exchanges the positions of two pointers (the last occurrence of each) when both are present.
    void SwapItems(const T* a, const T* b) {
        auto last_of = [&](const T* p) {
            for (int i = Count() - 1; i >= 0; --i)
                if (items_[i] == p) return i;
            return -1;
        };
        int i = last_of(a), j = last_of(b);
        if (i >= 0 && j >= 0) std::swap(items_[i], items_[j]);
    }
    // Appends every pointer of from and empties from.
    void TakeAll(PtrArray& from) {
        if (&from == this) return;
        if (items_.empty())
            items_.swap(from.items_);
        else
            items_.insert(items_.end(), from.items_.begin(), from.items_.end());
        from.Clear();
    }
    // Appends these pointers to another list.
    void AppendTo(PtrArray& to) const {
        if (&to != this) to.items_.insert(to.items_.end(), items_.begin(), items_.end());
    }

    auto begin() const noexcept { return items_.begin(); }
    auto end() const noexcept { return items_.end(); }

  private:
    std::vector<T*> items_;
};

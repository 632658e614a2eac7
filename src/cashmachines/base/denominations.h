#pragma once
// The coins and notes of a machine: one list type for its stock, levels, chosen counts and
// reports. Values are in cents, so that lists compare and add exactly.
#include <cstdint>
#include <vector>

#include "foundation/text/string.h"

enum class DenominationKind : uint8_t { Coin = 0, Note = 1 };

struct Denomination {
    DenominationKind kind = DenominationKind::Coin;
    int32_t cents = 0;
    int32_t count = 0;
    int32_t level = 0;  // the machine's fill level or limit, as its driver reads it
};

enum class MixOrder : uint8_t { Ascending, Descending };

class DenominationList {
  public:
    void Add(Denomination denomination) { rows_.push_back(denomination); }
    void Clear() { rows_.clear(); }
    const std::vector<Denomination>& Rows() const { return rows_; }
    std::vector<Denomination>& Rows() { return rows_; }
    bool IsEmpty() const { return rows_.empty(); }

    // The row of that kind and value, or null.
    Denomination* Find(DenominationKind kind, int32_t cents);
    // The sum of value x count, in cents.
    int64_t TotalCents() const;
    // Sorts by value (coins and notes mixed), in the order given.
    void Sort(MixOrder order);
    // The rows with a count, as "cents:count" items joined by ',' within the coins and within the
    // notes, coins first and the notes after one ';' ("50:2,200:1;500:3"; notes alone begin with
    // ';'), each group in the order given.
    String MixText(MixOrder order) const;

  private:
    std::vector<Denomination> rows_;
};

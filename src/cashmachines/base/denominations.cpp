/*
 * Finds, totals, sorts and prints the rows of a machine's coins and notes; printing sorts a copy,
 * so the list itself keeps its order.
 */
#include "cashmachines/base/denominations.h"

#include <algorithm>

// The first match wins; the pointer goes into the vector, so adding rows may invalidate it.
Denomination* DenominationList::Find(DenominationKind kind, int32_t cents) {
    for (Denomination& row : rows_)
        if (row.kind == kind && row.cents == cents) return &row;
    return nullptr;
}

int64_t DenominationList::TotalCents() const {
    int64_t total = 0;
    // Widened before multiplying: 50000 cents x 50000 pieces already exceeds 32 bits.
    for (const Denomination& row : rows_) total += static_cast<int64_t>(row.cents) * row.count;
    return total;
}

void DenominationList::Sort(MixOrder order) {
    std::stable_sort(rows_.begin(), rows_.end(), [order](const Denomination& a, const Denomination& b) {
        return order == MixOrder::Ascending ? a.cents < b.cents : a.cents > b.cents;
    });
}

String DenominationList::MixText(MixOrder order) const {
    DenominationList sorted = *this;
    sorted.Sort(order);
    String text;
    bool any_note = false;
    for (DenominationKind kind : {DenominationKind::Coin, DenominationKind::Note}) {
        bool first = true;
        for (const Denomination& row : sorted.rows_) {
            if (row.kind != kind || row.count == 0) continue;
            // The ';' precedes the first counted note only, so coins alone end without one.
            if (kind == DenominationKind::Note && !any_note) {
                text.AppendChar(';');
                any_note = true;
            }
            if (!first) text.AppendChar(',');
            first = false;
            text.Append(String::Format("%d:%d", row.cents, row.count));
        }
    }
    return text;
}

#pragma once
// The table list a hand-held edits: a query sends the table's items summed by order code and keeps
// them as the hand-held's snapshot; the exchange compares the edited list with that snapshot and
// orders what was added and cancels what was taken away. One snapshot per hand-held, recording its
// table; at most kMaxRadioSnapshots hand-helds hold one. Nothing is persisted.
#include <span>
#include <vector>

#include "sales/printing/radio_request.h"

class Mesa;

inline constexpr int kMaxRadioSnapshots = 200;
// At most this many order codes are listed; a quantity is at most kMaxRadioQuantity.
inline constexpr int kMaxRadioPairs = 30;
inline constexpr int kMaxRadioQuantity = 999;

struct RadioPair {
    int code = 0;      // the article's order code
    int quantity = 0;  // in the units the hand-held counts
};

// The table's items as the hand-held lists them: per order code (articles with one above 0) the
// sum of its items' quantities (whole units for an article sold by the unit, else the quantity in
// radio units), capped at kMaxRadioQuantity, in order of first appearance; at most max_pairs codes.
std::vector<RadioPair> RadioTablePairs(const Mesa& table, int max_pairs);

// Keeps the table's pairs as the hand-held's snapshot (replacing one it had) and sends it the
// list: count, table number (two bytes), persons (255 above 254), then {u16 code, u16 quantity}.
// With every snapshot taken by other hand-helds, the list is sent but nothing is kept.
void SendRadioTableState(const Mesa& table, const RadioCommand& command, const RadioReplies& replies);

// The exchange: the hand-held's snapshot must exist and name this table ("Invalid Request"
// otherwise, nothing done). The snapshot is consumed; the quantities the edited items add to it are
// ordered as a request and those they take away are cancelled (with waste when the query asked so).
void RadioExchange(Mesa& table, const RadioCommand& command, std::span<const RadioEntry> items, int employee,
                   const RadioReplies& replies);

// Forgets every snapshot.
void ClearRadioSnapshots();

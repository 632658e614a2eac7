/*
 * Sums a table's items per order code, sends that list to a hand-held, and later turns the edited
 * list back into a request and a cancellation. The lists last sent live in one static vector that
 * outlasts the calls: SendRadioTableState fills an entry and RadioExchange uses it up, so a query
 * has to come before each exchange. RadioTablePairs does the summing and leaves the table
 * unchanged. The differences go to RadioRequest and RadioCancel with a copy of the hand-held's
 * command, its type changed to suit.
 */
#include "sales/radio/radio_snapshots.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>

#include "data/catalogue/product_records.h"
#include "data/tables/table.h"
#include "foundation/core/byte_writer.h"
#include "foundation/format/numbers.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "sales/radio/radio_table_commands.h"
#include "sales/tables/mesa.h"

namespace {

// A conversion this close to zero counts as not set, which also keeps RadioQuantity from dividing
// by zero.
constexpr double kNoConversion = 1e-6;
constexpr int kMostPersons = 254;
constexpr uint8_t kManyPersons = 255;

struct RadioSnapshot {
    int handheld = 0;
    int table = 0;
    std::vector<RadioPair> pairs;
    bool with_waste = false;
};

std::vector<RadioSnapshot>& Snapshots() {
    static std::vector<RadioSnapshot> snapshots;
    return snapshots;
}

// Gives end() when the hand-held has no entry. The iterator points into the vector, so an insert
// or erase there can make it invalid.
std::vector<RadioSnapshot>::iterator FindSnapshot(int handheld) {
    auto& snapshots = Snapshots();
    return std::find_if(snapshots.begin(), snapshots.end(),
                        [handheld](const RadioSnapshot& s) { return s.handheld == handheld; });
}

// The item's quantity in the units the hand-held counts.
int RadioQuantity(const LineItem& item, const ProductRecord& article) {
    if (article.accounting_type == 0) return static_cast<int>(std::trunc(item.qnt));
    const double conversion =
        std::fabs(article.radio_conversion) <= kNoConversion ? 1.0 : article.radio_conversion;
    // With a conversion of 0.5, a quantity of 1.5 is 3 radio units.
    return RoundToInt(item.qnt / conversion);
}

}  // namespace

std::vector<RadioPair> RadioTablePairs(const Mesa& table, int max_pairs) {
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    std::vector<RadioPair> pairs;
    table.lines.ForEachLine([&](const OrderLine& line) {
        bool line_full = false;
        line.ForEachItem([&](const LineItem& item) {
            if (line_full) return;
            const std::optional<ProductRecord> article =
                products ? products->GetByCode<ProductRecord>(item.product_code) : std::nullopt;
            if (!article || article->order_code <= 0) return;
            auto pair = std::find_if(pairs.begin(), pairs.end(),
                                     [&](const RadioPair& p) { return p.code == article->order_code; });
            if (pair == pairs.end()) {
                // A full list ends this line; the next line may still add to listed codes.
                if (static_cast<int>(pairs.size()) >= max_pairs) {
                    line_full = true;
                    return;
                }
                pairs.push_back({article->order_code, 0});
                // push_back may move the elements, so the iterator is taken afresh.
                pair = pairs.end() - 1;
            }
            // The cap is applied at each addition: 990 plus 20 is listed as 999.
            pair->quantity = std::min(kMaxRadioQuantity, pair->quantity + RadioQuantity(item, *article));
        });
    });
    return pairs;
}

void SendRadioTableState(const Mesa& table, const RadioCommand& command, const RadioReplies& replies) {
    // A negative count lists nothing and one above 30 is cut to 30, so the size written below fits
    // its single byte.
    const int limit = std::clamp(command.edit_pairs, 0, kMaxRadioPairs);
    std::vector<RadioPair> pairs = RadioTablePairs(table, limit);

    auto& snapshots = Snapshots();
    auto snapshot = FindSnapshot(command.handheld);
    if (snapshot == snapshots.end() && static_cast<int>(snapshots.size()) < kMaxRadioSnapshots)
        snapshot = snapshots.insert(
            snapshots.end(),
            RadioSnapshot{.handheld = command.handheld, .table = 0, .pairs = {}, .with_waste = false});
    if (snapshot != snapshots.end()) {
        snapshot->table = table.state.table_number;
        snapshot->pairs = pairs;
        // Argument 1 means without waste; the choice is made at the query and kept for the
        // cancellation that the exchange may bring.
        snapshot->with_waste = command.argument != 1;
    }

    String bytes;
    ByteWriter writer(bytes);
    writer.U8(static_cast<uint8_t>(pairs.size()));
    writer.U16(static_cast<uint16_t>(table.state.table_number));
    writer.U8(table.header.persons > kMostPersons ? kManyPersons
                                                  : static_cast<uint8_t>(std::max(0, table.header.persons)));
    for (const RadioPair& pair : pairs) {
        writer.U16(static_cast<uint16_t>(pair.code));
        writer.U16(static_cast<uint16_t>(pair.quantity));
    }
    if (replies.send_edit)
        replies.send_edit(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.CStr()), bytes.Length()));
}

void RadioExchange(Mesa& table, const RadioCommand& command, std::span<const RadioEntry> items, int employee,
                   const RadioReplies& replies) {
    auto snapshot = FindSnapshot(command.handheld);
    // An edit is compared only with the list this hand-held was sent of this very table.
    if (snapshot == Snapshots().end() || snapshot->table != table.state.table_number) {
        replies.Tell(Translate("Invalid Request\aCOM"), true);
        return;
    }
    std::map<int, int> old;  // the snapshot's quantity per code
    std::vector<int> order;  // its codes in list order
    for (const RadioPair& pair : snapshot->pairs) {
        if (old.try_emplace(pair.code, 0).second) order.push_back(pair.code);
        old[pair.code] += pair.quantity;
    }
    const bool with_waste = snapshot->with_waste;
    // Using up the entry before anything is ordered means that a repeated exchange is refused
    // instead of ordering twice. with_waste is copied first because erase ends the iterator.
    Snapshots().erase(snapshot);

    std::vector<RadioEntry> additions, removals;
    std::map<int, bool> seen;
    for (const RadioEntry& item : items) {
        if (!seen.try_emplace(item.code, true).second) continue;
        double edited = 0;
        // Entries of one code are summed at its first appearance: 2 and 3 of the same code count
        // as 5.
        for (const RadioEntry& other : items)
            if (other.code == item.code) edited += other.quantity;
        const auto listed = old.find(item.code);
        const double before = listed != old.end() ? listed->second : 0;
        // What stays in old after the loop are the codes missing from the edited list.
        if (listed != old.end()) old.erase(listed);
        // Listed 3 and edited 5 orders 2 more; listed 3 and edited 1 cancels 2; equal quantities
        // do nothing.
        if (before < edited) additions.push_back({item.code, edited - before});
        if (before > edited) removals.push_back({item.code, before - edited});
    }
    for (const int code : order)
        if (const auto left = old.find(code); left != old.end() && left->second > 0)
            removals.push_back({code, static_cast<double>(left->second)});

    // Additions go first: were the removals to take the last line, RadioCancel would close the
    // table before the new items arrived.
    if (!additions.empty()) {
        RadioCommand request = command;
        request.type = 'P';
        request.persons = 0;
        (void)RadioRequest(table, request, additions, employee, replies.tell);
    }
    if (!removals.empty()) {
        RadioCommand cancel = command;
        cancel.type = 'A';
        cancel.argument = with_waste ? 2 : 1;
        RadioCancel(table, cancel, removals, employee, replies);
    }
}

void ClearRadioSnapshots() { Snapshots().clear(); }

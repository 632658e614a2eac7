/*
 * Keeps the rankings as one vector of records sorted by context; lookups and insertions use the
 * same binary search, so whatever adds a record has to keep that order. Choices change a record in
 * place, while files and network messages go through one pair of record functions and so carry the
 * same 88 bytes. A choice or a received message marks the rankings as changed; loading a file does
 * not touch that mark. Suggestions and item lists follow the stored entry order without sorting
 * again.
 */
#include "data/memory/usage_ranking.h"

#include <algorithm>
#include <optional>

#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"

namespace {

bool ContextBelow(const RankingRecord& record, int32_t context) { return record.context < context; }

// Writes all ten entries, used or not, so that a record takes 8 + 10 * 8 = 88 bytes whatever its
// count; LoadImage checks the file length against that fixed size.
void WriteRecord(ByteWriter& out, const RankingRecord& record) {
    out.I32(record.context);
    out.I32(record.count);
    for (const RankingEntry& entry : record.entries) {
        out.I32(entry.item);
        out.I32(entry.score);
    }
}

std::optional<RankingRecord> ReadRecord(ByteReader& in) {
    RankingRecord record;
    record.context = in.I32();
    record.count = in.I32();
    for (RankingEntry& entry : record.entries) {
        entry.item = in.I32();
        entry.score = in.I32();
    }
    // A count outside 0 to 10 would make InUse and Choose run past the entries, so such a record
    // is refused before it can reach records_.
    if (in.Failed() || record.count < 0 || record.count > RankingRecord::kMaxEntries) return std::nullopt;
    return record;
}

}  // namespace

const RankingRecord* UsageRanking::Find(int32_t context) const {
    auto at = std::lower_bound(records_.begin(), records_.end(), context, ContextBelow);
    return at != records_.end() && at->context == context ? &*at : nullptr;
}

// The reference points into the vector, so it holds only until the next insertion. Inserting at
// the lower bound keeps the contexts ascending.
RankingRecord& UsageRanking::FindOrAdd(int32_t context) {
    auto at = std::lower_bound(records_.begin(), records_.end(), context, ContextBelow);
    if (at != records_.end() && at->context == context) return *at;
    RankingRecord record;
    record.context = context;
    return *records_.insert(at, record);
}

void UsageRanking::Put(const RankingRecord& record) { FindOrAdd(record.context) = record; }

void UsageRanking::Choose(int32_t context, int32_t item) {
    RankingRecord& record = FindOrAdd(context);
    bool present = false;
    // The loop does not stop at the chosen item, because the entries after it must decay too. An
    // item that entered with 15625 and is chosen again first decays to 15380, then rises to
    // 1000000 - 984620 * 252 / 256 = 30765.
    for (int i = 0; i < record.count; ++i) {
        RankingEntry& entry = record.entries[i];
        // 64-bit products, so that a score read from a file cannot overflow.
        entry.score = static_cast<int32_t>(static_cast<int64_t>(entry.score) * 252 / 256);
        if (entry.item == item) {
            entry.score = static_cast<int32_t>(kFullScore -
                                               (static_cast<int64_t>(kFullScore) - entry.score) * 252 / 256);
            present = true;
        }
    }
    if (!present) {
        // Each choice leaves the entries in score order, so giving up the last slot drops the
        // lowest.
        if (record.count == RankingRecord::kMaxEntries) --record.count;
        record.entries[record.count++] = RankingEntry{item, kNewItemScore};
    }
    // The sort is stable, so a newcomer stays behind older entries with an equal score.
    if (record.count > 1)
        std::stable_sort(record.entries, record.entries + record.count,
                         [](const RankingEntry& a, const RankingEntry& b) { return a.score > b.score; });
    changed_ = true;
}

std::vector<RankedSuggestion> UsageRanking::Suggestions(int32_t context, int total,
                                                        const std::function<bool(int32_t)>& exists) const {
    std::vector<RankedSuggestion> suggestions;
    const RankingRecord* record = Find(context);
    if (!record) return suggestions;
    std::vector<RankingEntry> chosen;
    for (const RankingEntry& entry : record->InUse()) {
        // Entries stand in falling order, so the first score below 9500 ends the search. An item
        // that enters with 15625 and is not chosen again falls below it after 32 other choices in
        // the context.
        if (entry.score < kSuggestionScore || static_cast<int>(chosen.size()) == kMaxSuggestions) break;
        if (exists(entry.item)) chosen.push_back(entry);
    }
    if (chosen.size() == 1) {
        suggestions.push_back({chosen[0].item, total});
        return suggestions;
    }
    // With total 100 and scores 30000 and 10000, 90 units remain after five each: the first gets
    // 90 * 30000 / 40000 = 67 plus 5, the second the remaining 23 plus 5, and 72 + 28 = 100.
    // Taking each part off the remainder passes the rounding loss on, and the last item gets
    // exactly what is left.
    int64_t remaining = total - 5 * static_cast<int64_t>(chosen.size());
    int64_t score_sum = 0;
    for (const RankingEntry& entry : chosen) score_sum += entry.score;
    for (const RankingEntry& entry : chosen) {
        int64_t part = score_sum > 0 ? remaining * entry.score / score_sum : 0;
        suggestions.push_back({entry.item, static_cast<int>(part + 5)});
        remaining -= part;
        score_sum -= entry.score;
    }
    return suggestions;
}

std::vector<int32_t> UsageRanking::Items(int32_t context, int max) const {
    std::vector<int32_t> items;
    if (const RankingRecord* record = Find(context))
        for (const RankingEntry& entry : record->InUse()) {
            if (static_cast<int>(items.size()) >= max) break;
            items.push_back(entry.item);
        }
    return items;
}

String UsageRanking::FileImage() const {
    String image;
    ByteWriter out(image);
    out.U32(static_cast<uint32_t>(records_.size()));
    for (const RankingRecord& record : records_) WriteRecord(out, record);
    return image;
}

bool UsageRanking::LoadImage(std::string_view bytes) {
    records_.clear();
    ByteReader in(bytes);
    uint32_t count = in.U32();
    // Checked before reserve, so that a damaged count cannot ask for a huge allocation. The
    // product is 64-bit because count * 88 can exceed 32 bits.
    if (in.Failed() || !in.Has(static_cast<uint64_t>(count) * RankingRecord::kSize)) return false;
    // Collected apart from records_, which stays empty if a later record is refused.
    std::vector<RankingRecord> records;
    records.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::optional<RankingRecord> record = ReadRecord(in);
        if (!record) return false;
        records.push_back(*record);
    }
    // A context written twice keeps its last record, as if the records had been received in turn.
    std::stable_sort(records.begin(), records.end(),
                     [](const RankingRecord& a, const RankingRecord& b) { return a.context < b.context; });
    for (size_t i = 0; i < records.size(); ++i)
        if (i + 1 == records.size() || records[i + 1].context != records[i].context)
            records_.push_back(records[i]);
    return true;
}

String UsageRanking::RecordMessage(const RankingRecord& record) {
    String message;
    ByteWriter out(message);
    out.U8(kRecordMessageCode);
    WriteRecord(out, record);
    return message;
}

bool UsageRanking::ApplyRecordMessage(std::string_view message) {
    ByteReader in(message);
    // Steps over the code byte without comparing it, so the caller must pass only messages of code
    // 41.
    in.U8();
    std::optional<RankingRecord> record = ReadRecord(in);
    if (!record) return false;
    // The received record replaces the whole one of its context; scores are not merged, so the
    // latest message wins.
    Put(*record);
    changed_ = true;
    return true;
}

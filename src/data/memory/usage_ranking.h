#pragma once
// UsageRanking: per context number (an article, a screen), up to ten item numbers with scores that
// decay at every choice in the context and grow for the item chosen, so that the items chosen most
// often and most lately come first. Held in memory on every terminal; only the master writes the
// file, which is a 32-bit record count followed by the records as RankingRecord lays them out.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

struct RankingEntry {
    int32_t item = 0;
    int32_t score = 0;
};

// One context's ranking as the file and the network carry it (88 bytes, little-endian).
struct RankingRecord {
    static constexpr int kMaxEntries = 10;
    static constexpr int kSize = 8 + kMaxEntries * 8;

    int32_t context = 0;
    int32_t count = 0;  // entries in use, 0 .. kMaxEntries, highest score first
    RankingEntry entries[kMaxEntries];

    std::span<const RankingEntry> InUse() const { return {entries, static_cast<size_t>(count)}; }
};

struct RankedSuggestion {
    int32_t item;
    int share;  // part of the total
};

class UsageRanking {
  public:
    // Code of the terminal-network message that carries one context's record (SC_NEW_RANKING).
    static constexpr uint8_t kRecordMessageCode = 41;
    static constexpr int32_t kFullScore = 1000000;
    static constexpr int32_t kNewItemScore = 15625;
    static constexpr int32_t kSuggestionScore = 9500;  // the least score of a suggested item
    static constexpr int kMaxSuggestions = 4;

    // Records that item was chosen in context: every score decays by 252/256, the chosen item
    // moves 4/256 of the way to kFullScore (or enters with kNewItemScore, pushing out the lowest of
    // a full record), and the entries are ordered by score again.
    void Choose(int32_t context, int32_t item);
    // Up to kMaxSuggestions items of the context in rank order with a score of at least
    // kSuggestionScore, only those that exists() accepts, with shares of total that add up to it:
    // five units each, the rest shared by score.
    std::vector<RankedSuggestion> Suggestions(int32_t context, int total,
                                              const std::function<bool(int32_t)>& exists) const;
    // The context's items in rank order, at most max.
    std::vector<int32_t> Items(int32_t context, int max) const;
    // The context's record, or null when it has none.
    const RankingRecord* Find(int32_t context) const;
    int Count() const { return static_cast<int>(records_.size()); }

    bool IsChanged() const { return changed_; }
    void ClearChanged() { changed_ = false; }
    void Clear() { records_.clear(); }

    // The file image: record count, then the records.
    String FileImage() const;
    // Replaces the rankings by a file image; a damaged image (a count that the bytes do not hold,
    // a record with more than ten entries) leaves no rankings and gives false.
    bool LoadImage(std::string_view bytes);

    // The message of one context's record: code 41 and the 88-byte record.
    static String RecordMessage(const RankingRecord& record);
    // Replaces or adds the record of a received message; false (nothing changed) when the message
    // is short or its entry count is above ten.
    bool ApplyRecordMessage(std::string_view message);

  private:
    RankingRecord& FindOrAdd(int32_t context);
    void Put(const RankingRecord& record);

    std::vector<RankingRecord> records_;  // ascending context numbers
    bool changed_ = false;
};

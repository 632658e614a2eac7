#pragma once
// The program's remembered values and usage ranking: one KnowledgeBase and one UsageRanking per
// process, loaded at start-up and saved by the master terminal ("files\data\orvtsckb.000" and
// "files\data\orvtrank.000"). Both work only while enabled (the parameter "SMARTC", applied by the
// parameter table's listener; enabled until it says otherwise). Keys are printf-style formats,
// formatted to at most 131 characters of which the first 15 are kept.
#include <cstdint>
#include <string_view>
#include <vector>

#include "data/memory/knowledge_base.h"
#include "data/memory/usage_ranking.h"

inline constexpr const char* kKnowledgeFile = "files\\data\\orvtsckb.000";
inline constexpr const char* kRankingFile = "files\\data\\orvtrank.000";

KnowledgeBase& RememberedValues();
UsageRanking& UsageRankings();

void SetRememberedValuesEnabled(bool enabled);
// The terminal network connects this to send a change message to every terminal.
void SetKnowledgeBroadcaster(KnowledgeBase::Broadcaster broadcaster);

// Store a 4-byte integer or an 8-byte double under the formatted key; with broadcast, a change is
// sent to every terminal and reaches the file at the next save. Nothing happens while disabled.
void RememberInt(bool broadcast, int value, const char* key_format, ...)
    __attribute__((format(printf, 3, 4)));
void RememberDouble(bool broadcast, double value, const char* key_format, ...)
    __attribute__((format(printf, 3, 4)));
// The value under the formatted key; 0 when there is none or while disabled.
int RecallInt(const char* key_format, ...) __attribute__((format(printf, 1, 2)));
double RecallDouble(const char* key_format, ...) __attribute__((format(printf, 1, 2)));

// Start-up: empties the store and reads the knowledge file (a missing or damaged file leaves it
// empty) and, while enabled, the ranking file (a missing or damaged one leaves no rankings).
void LoadRememberedValues();
// While enabled, writes whichever of the two files changed, each replaced whole; a file that could
// not be written keeps its changed flag, so that the next save tries again.
void SaveRememberedValues();

// Records that item was chosen in context (nothing while disabled).
void RankChoice(int32_t context, int32_t item);
// Up to four suggested items of the context with shares of total that add up to it; only items
// that are a key of the product table (orvtmart) are suggested.
std::vector<RankedSuggestion> RankedSuggestions(int32_t context, int total);
// The context's items in rank order, at most max.
std::vector<int32_t> RankedItems(int32_t context, int max);

// Handlers of the change messages of the terminal network (codes 40 and 41); false when the
// message was malformed and dropped.
bool ReceiveKnowledgeMessage(std::string_view message);
bool ReceiveRankingMessage(std::string_view message);

// Diagnostic listing of the stored keys on the standard output.
void ListRememberedKeys();

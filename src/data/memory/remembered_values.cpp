#include "data/memory/remembered_values.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "data/tables/table.h"
#include "foundation/core/byte_writer.h"
#include "foundation/files/file_replacement.h"
#include "foundation/log/log.h"

namespace {

bool enabled = true;
constexpr const char* kProductTable = "orvtmart";

// A formatted key is cut to this many bytes before the store keeps its first 15.
constexpr int kMaxFormattedKeyLength = 131;

String FormatKey(const char* format, va_list args) {
    return String::FormatV(format, args).Mid(0, kMaxFormattedKeyLength);
}

void StoreValue(bool broadcast, const String& key, const String& bytes) {
    RememberedValues().Store(key.View(), bytes.View(), broadcast);
}

// The value's bytes widened with zeros to the size asked for, so that a value stored with
// another size is never read past its end.
template <typename T>
T Recall(const String& key) {
    T value{};
    if (!enabled) return value;
    if (std::optional<std::string_view> bytes = RememberedValues().Find(key.View()))
        std::memcpy(&value, bytes->data(), std::min(bytes->size(), sizeof value));
    return value;
}

bool SaveImage(const char* path, const String& image) {
    if (SaveWholeFile(path, image.View())) return true;
    Log(LogCategory::Data, 1, "Could not write %s", path);
    return false;
}

}  // namespace

KnowledgeBase& RememberedValues() {
    static KnowledgeBase store;
    return store;
}

UsageRanking& UsageRankings() {
    static UsageRanking ranking;
    return ranking;
}

void SetRememberedValuesEnabled(bool on) { enabled = on; }
void SetKnowledgeBroadcaster(KnowledgeBase::Broadcaster broadcaster) {
    RememberedValues().SetBroadcaster(std::move(broadcaster));
}

void RememberInt(bool broadcast, int value, const char* key_format, ...) {
    if (!enabled) return;
    va_list args;
    va_start(args, key_format);
    String key = FormatKey(key_format, args);
    va_end(args);
    String bytes;
    ByteWriter(bytes).I32(value);
    StoreValue(broadcast, key, bytes);
}

void RememberDouble(bool broadcast, double value, const char* key_format, ...) {
    if (!enabled) return;
    va_list args;
    va_start(args, key_format);
    String key = FormatKey(key_format, args);
    va_end(args);
    String bytes;
    ByteWriter(bytes).F64(value);
    StoreValue(broadcast, key, bytes);
}

int RecallInt(const char* key_format, ...) {
    va_list args;
    va_start(args, key_format);
    String key = FormatKey(key_format, args);
    va_end(args);
    return Recall<int32_t>(key);
}

double RecallDouble(const char* key_format, ...) {
    va_list args;
    va_start(args, key_format);
    String key = FormatKey(key_format, args);
    va_end(args);
    return Recall<double>(key);
}

void LoadRememberedValues() {
    KnowledgeBase& store = RememberedValues();
    store.Clear();
    if (std::optional<String> image = String::LoadFile(kKnowledgeFile)) {
        if (!store.LoadImage(image->View())) Log(LogCategory::Data, 1, "Damaged %s ignored", kKnowledgeFile);
    }
    if (!enabled) return;
    UsageRanking& ranking = UsageRankings();
    ranking.Clear();
    if (std::optional<String> image = String::LoadFile(kRankingFile)) {
        if (!ranking.LoadImage(image->View())) Log(LogCategory::Data, 1, "Damaged %s ignored", kRankingFile);
    }
}

void SaveRememberedValues() {
    if (!enabled) return;
    UsageRanking& ranking = UsageRankings();
    if (ranking.IsChanged() && SaveImage(kRankingFile, ranking.FileImage())) ranking.ClearChanged();
    KnowledgeBase& store = RememberedValues();
    if (store.IsChanged() && SaveImage(kKnowledgeFile, store.FileImage())) store.ClearChanged();
}

void RankChoice(int32_t context, int32_t item) {
    if (enabled) UsageRankings().Choose(context, item);
}

std::vector<RankedSuggestion> RankedSuggestions(int32_t context, int total) {
    const Table* products = Table::Lookup(kProductTable);
    return UsageRankings().Suggestions(context, total, [products](int32_t item) {
        return products && products->FindByCode(item) != nullptr;
    });
}

std::vector<int32_t> RankedItems(int32_t context, int max) { return UsageRankings().Items(context, max); }

bool ReceiveKnowledgeMessage(std::string_view message) {
    return RememberedValues().ApplyChangeMessage(message);
}
bool ReceiveRankingMessage(std::string_view message) { return UsageRankings().ApplyRecordMessage(message); }

void ListRememberedKeys() {
    String listing = RememberedValues().Listing();
    std::fwrite(listing.Data(), 1, static_cast<size_t>(listing.Length()), stdout);
}

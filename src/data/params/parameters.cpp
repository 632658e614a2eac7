/*
 * Reads and writes parameters under a terminal number and a code, where number 0 holds the general
 * ones. Reads by code pass through one lookup that remembers its results until the table's version
 * changes, so a write needs no clearing of its own. Fallback values stand in for a missing record,
 * not for one that holds 0 or empty text. A number may sit in the integer field or in the text,
 * and each getter decides which it reads.
 */
#include "data/params/parameters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"

namespace {

// The parameters read since the parameter table last changed, by the codes as the callers wrote
// them: a sale reads the same few codes many times. A slot answers only for the table, at the
// version, that it was read from; versions are never seen twice.
class ParamCache {
  public:
    // Null means not remembered. A pointer to an empty optional means the table is known to lack
    // the record, which spares a new search for a missing code.
    const std::optional<ParamRecord>* Find(const Table& table, int terminal, std::string_view code) const {
        const Slot& slot = slots_[SlotOf(terminal, code)];
        const bool same = slot.table == &table && slot.version == table.Version() &&
                          slot.terminal == terminal && slot.length == code.size() &&
                          std::memcmp(slot.code, code.data(), code.size()) == 0;
        return same ? &slot.record : nullptr;
    }
    void Keep(const Table& table, int terminal, std::string_view code,
              const std::optional<ParamRecord>& record) {
        // A code has just one possible slot, so two codes with the same slot number push each
        // other out. The code must already be cut to kParamCodeLength, as FindParam does, or the
        // copy would run past the array.
        Slot& slot = slots_[SlotOf(terminal, code)];
        slot = {&table, table.Version(), terminal, {}, code.size(), record};
        std::memcpy(slot.code, code.data(), code.size());
    }

  private:
    static constexpr size_t kSlots = 128;
    struct Slot {
        const Table* table = nullptr;
        uint64_t version = 0;
        int terminal = 0;
        char code[kParamCodeLength] = {};
        size_t length = 0;
        std::optional<ParamRecord> record;
    };
    // The terminal enters the starting value, so that one code read for two terminals tends to get
    // two slots. The remainder by 128 uses only the lowest seven bits, and the shift mixes higher
    // bits into them.
    static size_t SlotOf(int terminal, std::string_view code) {
        uint32_t hash = 2166136261u ^ static_cast<uint32_t>(terminal);
        for (const char c : code) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        return (hash ^ (hash >> 15)) % kSlots;
    }
    Slot slots_[kSlots];
};

ParamCache& TheParamCache() {
    // Never deleted, so it can still be used while static objects are destroyed at exit.
    static auto* cache = new ParamCache;
    return *cache;
}

std::optional<ParamRecord> FindParam(int terminal, std::string_view code) {
    const Table* table = ParamTable();
    if (!table) return std::nullopt;
    // Cut in the same way as in SetParamText, so that an overlong code finds the record it was
    // stored under.
    code = code.substr(0, std::min<size_t>(code.size(), kParamCodeLength));
    ParamCache& cache = TheParamCache();
    if (const std::optional<ParamRecord>* known = cache.Find(*table, terminal, code)) return *known;
    std::optional<ParamRecord> record = table->Get<ParamRecord>({terminal, code});
    cache.Keep(*table, terminal, code, record);
    return record;
}

String TextOf(const ParamRecord& record) {
    return String(std::string_view(record.dscr, strnlen(record.dscr, sizeof record.dscr)));
}

// With text "7", a valor of 3 gives 3 and a valor of 0 gives 7. The text has to count because
// SetParamInt writes its number there.
int IntegerElseText(const ParamRecord& record) {
    return record.valor != 0 ? record.valor : TextAsNumber(record.dscr);
}

void SaveParamTable(Table& table);

StoreZonePrompt& Prompt() {
    static StoreZonePrompt prompt;
    return prompt;
}

struct StoreZoneCache {
    uint64_t version = 0;  // of the parameter table
    int zone = 0;
    bool valid = false;
};
StoreZoneCache store_zone_cache;

// A change of the parameter table goes to the file, and so to every terminal, through the journal.
// A failed save has been reported by the file layer; the change stays in memory.
void SaveParamTable(Table& table) { (void)table.Save(); }

}  // namespace

Table* ParamTable() { return Table::Lookup(kParamTableName); }

// Takes leading blanks, one sign and digits, and stops at the first other character: " -12ab"
// gives -12, while "abc" and an empty text give 0.
int TextAsNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // value is at most 2147483647 before this step, so the product fits in 64 bits.
        value = value * 10 + (text[i] - '0');
        if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;  // a long run of digits saturates
    }
    return static_cast<int>(negative ? -value : value);
}

// Reads valor alone. A number stored by SetParamInt is text and is read with GetParamTextInt.
int GetParamInt(std::string_view code, int fallback) {
    const auto record = FindParam(0, code);
    return record ? record->valor : fallback;
}

String GetParamText(std::string_view code, std::string_view fallback) {
    const auto record = FindParam(0, code);
    return record ? TextOf(*record) : String(fallback);
}

// Terminal 0 stands for this one. A terminal without the record gets the fallback, not the general
// record of the same code.
int GetTerminalParamInt(std::string_view code, int fallback, int terminal) {
    const auto record = FindParam(terminal != 0 ? terminal : ThisTerminal.number, code);
    return record ? record->valor : fallback;
}

String GetTerminalParamText(std::string_view code, std::string_view fallback, int terminal) {
    const auto record = FindParam(terminal != 0 ? terminal : ThisTerminal.number, code);
    return record ? TextOf(*record) : String(fallback);
}

// A record whose text holds no number gives 0, not the fallback.
int GetParamTextInt(std::string_view code, int fallback) {
    const auto record = FindParam(0, code);
    return record ? TextAsNumber(record->dscr) : fallback;
}

void SetParamText(std::string_view code, std::string_view text) {
    Table* table = ParamTable();
    if (!table) return;
    // Built new rather than read from the table first, so the valor of an existing record is not
    // carried over.
    ParamRecord record;
    record.codigo = 0;
    code = code.substr(0, std::min<size_t>(code.size(), kParamCodeLength));
    text = text.substr(0, std::min<size_t>(text.size(), kParamTextLength));
    std::memcpy(record.tipo, code.data(), code.size());
    std::memcpy(record.dscr, text.data(), text.size());
    (void)table->Put(&record, true);
    SaveParamTable(*table);
}

void SetParamInt(std::string_view code, int value) { SetParamText(code, String::FromInt(value)); }

int GetStoreZone() {
    const Table* table = ParamTable();
    StoreZoneCache& cache = store_zone_cache;
    if (cache.valid && table && cache.version == table->Version()) return cache.zone;
    const auto record = FindParam(0, "ZONABO");
    // Without an open table valid stays false, so the 2 serves this call and the next one looks
    // again. A missing record also gives 2, whereas valor 0 with the text "15" gives 15.
    cache = {table ? table->Version() : 0, record ? IntegerElseText(*record) : 2, table != nullptr};
    return cache.zone;
}

void SetStoreZonePrompt(StoreZonePrompt prompt) { Prompt() = std::move(prompt); }

void AskStoreZone() {
    if (!ThisTerminal.IsMaster() || !Prompt() || !ParamTable()) return;
    // Looks at the record itself, because GetStoreZone answers 2 for a missing one and would hide
    // that no zone was entered.
    const auto record = FindParam(0, "ZONABO");
    if (record && (record->valor != 0 || TextAsNumber(record->dscr) != 0)) return;
    // The dialog accepts only a number that is not 0 and has no Cancel.
    const int zone = Prompt()(Translate("Insert store zone number"));
    if (zone != 0) SetParamInt("ZONABO", zone);
}

// The 5 stands for a missing record; one with neither a valor nor a number in its text gives 0.
int GetMrrgParam() {
    const auto record = FindParam(0, "MRRG");
    return record ? IntegerElseText(*record) : 5;
}

int GetPrznParam() { return GetParamTextInt("PRZN", 0); }

int GetToolbarOption(int n) {
    // An mpos_tipo of 3 gives 0 whatever the OPC records say. Otherwise n = 2 reads this
    // terminal's "OPC2", and 7 is the answer when that record is missing.
    if (const Table* terminals = Table::Lookup(TerminalRecord::kTableName)) {
        const auto terminal = terminals->GetByCode<TerminalRecord>(ThisTerminal.number);
        if (terminal && terminal->mpos_tipo == 3) return 0;
    }
    // Sixteen bytes hold the three letters, the longest int of eleven characters and the closing
    // zero.
    char code[16];
    std::snprintf(code, sizeof code, "OPC%d", n);
    return GetTerminalParamInt(code, 7);
}

int KeyForFunction(int function) {
    const Table* keys = Table::Lookup(FunctionKeyRecord::kTableName);
    if (!keys) return 0;
    // The first match in table order wins. The result is 0 both without a table and without a
    // match, so a caller cannot tell these apart.
    for (const RecordRef& ref : keys->Records()) {
        FunctionKeyRecord key;
        std::memcpy(static_cast<void*>(&key), ref.Bytes(), sizeof key);
        if (key.mtec_post == ThisTerminal.number && key.mtec_func == function) return key.mtec_codg;
    }
    return 0;
}

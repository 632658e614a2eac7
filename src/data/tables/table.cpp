/*
 * Holds a table in memory as a shared definition and a shared set of records, and does its key
 * lookups, searches, edits, change tracking and registration by name. Copying a table shares its
 * record set, and the set is copied when one of its holders first edits it. An edit takes a fixed
 * path: Locate finds the place, refusals return, the rollback is noted while the old state still
 * stands, the set is unshared and altered, and the change is counted under a new version. The
 * registry of names, the lookup cache in front of it, the version counter and the counter service
 * are statics common to all tables.
 */
#include "data/tables/table.h"

#include "data/tables/record_bytes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>

#include "data/files/table_file.h"
#include "data/tables/table_rollback.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"

namespace {

// Serves both record comparison and searches. Doubles that differ by rounding noise, such as 0.1 +
// 0.2 and 0.3, count as equal, while a difference of 0.00001 is a change. An Update that moves a
// double by less than this, and alters nothing else, stores nothing.
constexpr double kDoubleTolerance = 1e-6;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts are needed because toupper is undefined for negative values other than
               // EOF, which bytes above 127 become where char is signed.
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

const uint8_t* BytesOf(const void* record) { return static_cast<const uint8_t*>(record); }

void QueueDatabaseError(const char* format, const String& table) {
    QueueError(ErrorType::Database, TranslateFormat(format, table.CStr()).CStr());
}

}  // namespace

bool Table::SameFieldValue(const FieldDef& field, const uint8_t* a, const uint8_t* b) {
    switch (field.memory_type) {
        case MemoryType::Integer:
            return IntAt(a, field.offset) == IntAt(b, field.offset);
        case MemoryType::Double:
            return std::fabs(DoubleAt(a, field.offset) - DoubleAt(b, field.offset)) <= kDoubleTolerance;
        case MemoryType::Text:
            // Compares all size + 1 bytes, those after the terminating NUL included, so two texts
            // that read alike are equal here only if their leftover bytes agree. Callers should
            // zero the rest of a text field.
            return std::memcmp(a + field.offset, b + field.offset, field.MemorySize()) == 0;
        case MemoryType::Calculated:
            // A calculated field has no bytes in the record, so it can't make two records differ.
            return true;
    }
    return true;
}

namespace {

// Tells Locate that it may compare keys as plain integers. It is also true for a definition
// without keys, which Locate has dealt with before it asks.
bool AllKeysAreIntegers(const TableDef& definition) {
    for (int key : definition.KeyFields()) {
        if (definition.Fields()[key].memory_type != MemoryType::Integer) return false;
    }
    return true;
}

// The registry of open tables: entries sorted by the byte order of their names.
struct RegistryEntry {
    String name;
    // Not owned. The table's destructor takes its entries out, and a move points them at the new
    // address.
    Table* table;
};

// Never destroyed: tables that live in static storage leave the registry while the program exits,
// in whatever order their destructors run.
std::vector<RegistryEntry>& Registry() {
    static auto* entries = new std::vector<RegistryEntry>;
    return *entries;
}

// Gives the first entry whose name is not below the one asked for, which is also the place to
// insert it. Callers must still test for the end and for an equal name.
std::vector<RegistryEntry>::iterator RegistryPosition(std::string_view name) {
    std::vector<RegistryEntry>& entries = Registry();
    return std::lower_bound(
        entries.begin(), entries.end(), name,
        [](const RegistryEntry& entry, std::string_view key) { return entry.name.View() < key; });
}

// The tables last found under the names asked for, as the callers wrote them: a sale looks up the
// same few catalogue tables by name again and again, and a hit skips the folding and the search.
// Any change to the registry empties it. Never destroyed, like the registry.
class LookupCache {
  public:
    // The table found under the name, null for none; nothing when the name is not kept.
    std::optional<Table*> Find(std::string_view name) const {
        if (!Cacheable(name)) return std::nullopt;
        const Words words = WordsOf(name);
        const size_t at = SlotOf(words, name.size());
        // A pair is two neighbouring slots that differ in the lowest bit: 6 pairs with 7, and 7
        // with 6, so a name is looked for in both places whichever one it maps to.
        for (const size_t way : {at, at ^ 1}) {
            const Slot& slot = slots_[way];
            // A cleared slot has length 0 and so can't match, since empty names are turned away
            // above. For an 11-byte name the head holds bytes 0 to 7 and the tail bytes 3 to 10,
            // so together they cover it; beyond 16 bytes the middle is left out and memcmp has to
            // settle it.
            if (slot.length == name.size() && slot.words.head == words.head &&
                slot.words.tail == words.tail &&
                (name.size() <= 2 * sizeof(uint64_t) ||
                 std::memcmp(slot.name, name.data(), name.size()) == 0))
                return slot.table;
        }
        return std::nullopt;
    }
    // Into the name's first slot while it is free, else its second, so that two names of one pair
    // do not push each other out.
    void Keep(std::string_view name, Table* table) {
        if (!Cacheable(name)) return;
        const Words words = WordsOf(name);
        const size_t at = SlotOf(words, name.size());
        // When the first slot is taken the second is overwritten, whether free or not. Lookup
        // calls this only after Find has missed, so the name is not already in the pair.
        Slot& slot = slots_[slots_[at].length == 0 ? at : at ^ 1];
        // The characters are copied because the caller's text may be gone by the next lookup. They
        // carry no NUL; the length bounds them.
        std::memcpy(slot.name, name.data(), name.size());
        slot.length = name.size();
        slot.words = words;
        slot.table = table;
    }
    void Clear() {
        // Zeroing the length is enough, as Find compares it before it uses anything else in the
        // slot.
        for (Slot& slot : slots_) slot.length = 0;
    }

  private:
    static constexpr size_t kSlots = 128;
    static constexpr size_t kLongestName = 48;
    // The name's first and last eight bytes (all of a shorter one, zeros after it): with the length
    // they are the whole of a name of up to sixteen bytes, compared without a call.
    struct Words {
        uint64_t head = 0;
        uint64_t tail = 0;
    };
    struct Slot {
        size_t length = 0;  // none: an empty name is never kept
        Words words;
        char name[kLongestName];
        Table* table = nullptr;
    };
    static bool Cacheable(std::string_view name) { return !name.empty() && name.size() <= kLongestName; }
    static Words WordsOf(std::string_view name) {
        Words words;
        if (name.size() >= sizeof words.head) {
            std::memcpy(&words.head, name.data(), sizeof words.head);
            std::memcpy(&words.tail, name.data() + name.size() - sizeof words.tail, sizeof words.tail);
        } else {
            // For names under eight bytes the tail stays 0 and the head is filled up with zeros.
            // The length, compared separately, keeps a short name apart from one that really ends
            // in zero bytes.
            std::memcpy(&words.head, name.data(), name.size());
        }
        return words;
    }
    // The words and the length mixed by one multiplication: a slot in a few instructions, where a
    // hash of every byte took most of a hit.
    static size_t SlotOf(const Words& words, size_t length) {
        // The shift by 57 below leaves the top 7 bits, a number from 0 to 127. A change of kSlots
        // needs a matching change of the shift.
        static_assert(kSlots == size_t{1} << 7);
        // The tail is rotated before it is combined with the head: in an eight-byte name both hold
        // the same bytes, and a plain exclusive-or would cancel them to 0 and send all such names
        // to one slot.
        const uint64_t mixed =
            (words.head ^ (words.tail << 29 | words.tail >> 35) ^ length) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(mixed >> 57);
    }
    Slot slots_[kSlots];
};

LookupCache& TheLookupCache() {
    static auto* cache = new LookupCache;
    return *cache;
}

void AddRegistryEntry(std::string_view name, Table* table) {
    TheLookupCache().Clear();
    // Stored as given, apart from the cut. Lookup searches for lower-case names that contain a
    // dot, so a name has to be registered in that form to be found.
    const String stored(name.substr(0, Table::kMaxRegisteredName));
    auto at = RegistryPosition(stored.View());
    // A name already present goes over to the new table, so the last registration wins and names
    // stay unique.
    if (at != Registry().end() && at->name == stored) {
        at->table = table;
    } else {
        Registry().insert(at, RegistryEntry{stored, table});
    }
}

void RepointRegistryEntries(const Table* from, Table* to) {
    TheLookupCache().Clear();
    // Walks the whole registry because aliases can give one table several entries.
    for (RegistryEntry& entry : Registry()) {
        if (entry.table == from) entry.table = to;
    }
}

CounterService& TheCounterService() {
    static CounterService service;
    return service;
}

}  // namespace

const std::shared_ptr<RecordSet>& RecordSet::Empty() {
    // Tables without records all start from this one set, so it must stay empty; UnsharedRecords
    // replaces it with a new set before anything is added.
    static const std::shared_ptr<RecordSet> empty = std::make_shared<RecordSet>();
    return empty;
}

void SetCounterService(CounterService service) { TheCounterService() = std::move(service); }

uint64_t Table::NewVersion() {
    // One counter serves all tables, so no two states share a version, even in different tables.
    // The first version given out is 1, and a table's successive versions may have gaps.
    static uint64_t last = 0;
    return ++last;
}

// The changes of one record since the version the trail starts at: each the version it made and a
// copy of the record (empty for a notice that changed none).
struct Table::ChangeTrail {
    struct Step {
        uint64_t version;
        std::vector<uint8_t> record;
    };
    uint64_t since = 0;
    std::vector<Step> steps;
};

void Table::CountChange() {
    ++change_count_;
    version_ = NewVersion();
    // For changes that can't be told record by record, such as a new record set. The trail starts
    // afresh at the new version, so ChangedSince answers nothing for older ones and their holder
    // has to take the table as wholly changed.
    if (trail_) {
        trail_->since = version_;
        trail_->steps.clear();
    }
}

void Table::CountRecordChange(const void* record) {
    ++change_count_;
    version_ = NewVersion();
    if (!trail_) return;
    ChangeTrail& trail = *trail_;
    // Tested before the new step is added, so the trail does not grow beyond kMaxTrail steps.
    // Versions before the new start can no longer be asked for.
    if (static_cast<int>(trail.steps.size()) >= kMaxTrail) {
        // The older half goes: the trail then starts at the version its last step made.
        const auto kept = trail.steps.begin() + kMaxTrail / 2;
        trail.since = (kept - 1)->version;
        trail.steps.erase(trail.steps.begin(), kept);
    }
    ChangeTrail::Step& step = trail.steps.emplace_back();
    step.version = version_;
    // Keeps the bytes the caller passed, not those stored: a "changed" field set by
    // MarkChangedField does not show here, and for an erase only the key fields need agree with
    // the record that was removed.
    if (record) {
        const auto* bytes = static_cast<const uint8_t*>(record);
        step.record.assign(bytes, bytes + RecordSize());
    }
}

void Table::KeepChangeTrail() {
    // A second call keeps the trail already there. Changes made before the first call are not
    // covered, since the trail starts at the current version.
    if (trail_) return;
    trail_ = std::make_unique<ChangeTrail>();
    trail_->since = version_;
}

std::optional<std::vector<const uint8_t*>> Table::ChangedSince(uint64_t version) const {
    // No value means that the version is not covered; an empty list means that no record changed
    // since. With a trail since 10 and steps 12, 15 and 16, asking for 12 gives the records of 15
    // and 16, asking for 10 gives all three, and asking for 13 gives no value.
    if (!trail_) return std::nullopt;
    const std::vector<ChangeTrail::Step>& steps = trail_->steps;
    auto from = steps.begin();
    if (version != trail_->since) {
        // Versions only grow, so the step that made this one is found by halving.
        from = std::lower_bound(steps.begin(), steps.end(), version,
                                [](const ChangeTrail::Step& step, uint64_t v) { return step.version < v; });
        if (from == steps.end() || from->version != version) return std::nullopt;
        ++from;
    }
    // Oldest change first, and a record changed twice is listed twice. The pointers lead into the
    // trail's own copies, which the next change may drop, so they must be used before the table is
    // altered.
    std::vector<const uint8_t*> records;
    for (auto step = from; step != steps.end(); ++step)
        if (!step->record.empty()) records.push_back(step->record.data());
    return records;
}

// Handles.

Table::Table() : definition_(TableDef::Empty()), records_(RecordSet::Empty()) {}

Table::Table(std::shared_ptr<const TableDef> definition)
    : definition_(definition ? std::move(definition) : TableDef::Empty()), records_(RecordSet::Empty()) {}

// A copy takes the structure and shares the records. The file, the journal lists, the
// registration, the edit in progress and the trail stay with the source.
Table::Table(const Table& other) : definition_(other.definition_), records_(other.records_) {}

Table& Table::operator=(const Table& other) {
    Assign(other, true);
    return *this;
}

Table::Table(Table&& other) noexcept
    : definition_(std::exchange(other.definition_, TableDef::Empty())),
      records_(std::exchange(other.records_, RecordSet::Empty())),
      file_(std::move(other.file_)),
      erased_(std::move(other.erased_)),
      changed_(std::move(other.changed_)),
      change_count_(other.change_count_),
      registered_(std::exchange(other.registered_, false)),
      base_(std::move(other.base_)),
      working_(std::move(other.working_)) {
    TableRollback::Forget(other);
    // The source has just been emptied, so a version taken from it earlier must no longer pass for
    // its present state.
    other.version_ = NewVersion();
    other.trail_.reset();
    // The registry holds addresses, so entries for the old object are pointed at this one;
    // otherwise Lookup would return the emptied source.
    if (registered_) RepointRegistryEntries(&other, this);
    ConnectFile();
}

Table& Table::operator=(Table&& other) noexcept {
    // Without this test a table moved onto itself would be unregistered and then emptied by the
    // exchanges below.
    if (this == &other) return *this;
    TableRollback::Forget(*this);
    TableRollback::Forget(other);
    // Has to run before the source's entries are repointed here: it removes every entry that leads
    // to this table and would take the newly gained ones with it.
    Unregister();
    definition_ = std::exchange(other.definition_, TableDef::Empty());
    records_ = std::exchange(other.records_, RecordSet::Empty());
    file_ = std::move(other.file_);
    erased_ = std::move(other.erased_);
    changed_ = std::move(other.changed_);
    base_ = std::move(other.base_);
    working_ = std::move(other.working_);
    registered_ = std::exchange(other.registered_, false);
    other.version_ = NewVersion();
    other.trail_.reset();
    if (registered_) RepointRegistryEntries(&other, this);
    ConnectFile();
    // The count of changes goes on from this table's own, not from the source's, so anyone
    // comparing counts or versions sees that the contents were replaced.
    CountChange();
    return *this;
}

Table::~Table() {
    TableRollback::Forget(*this);
    Unregister();
}

void Table::NoteRollback() {
    // Tables with neither a file nor a registered name are left out, as they are in the
    // single-record edits below.
    if (file_ || registered_) (void)TableRollback::NoteChange(*this);
}

void Table::Assign(const Table& source, bool with_records) {
    if (this == &source) return;
    // Noted before anything is replaced, while the old definition and records are still in place.
    TableRollback::NoteWholeSet(*this, true);
    definition_ = source.definition_;
    records_ = with_records ? source.records_ : RecordSet::Empty();
    DropEdit();
    // The table lets go of its file, so later erasures are not added to the journal list. A
    // registration stays, and lookups by name find the new contents.
    file_.reset();
    erased_.clear();
    changed_.clear();
    CountChange();
}

bool Table::SetStructure(std::shared_ptr<const TableDef> definition) {
    // Stored bytes follow the offsets of the old definition, so a new one is accepted only while
    // there are no records. ReplaceStructure makes no such test and drops the records instead.
    if (!IsEmpty()) {
        QueueError(ErrorType::Database, "setting structure of tables containing data is not supported");
        return false;
    }
    ReplaceStructure(std::move(definition));
    return true;
}

void Table::ReplaceStructure(std::shared_ptr<const TableDef> definition) {
    TableRollback::NoteWholeSet(*this, true);
    definition_ = definition ? std::move(definition) : TableDef::Empty();
    // The old records can't be read by the new definition. Unlike Assign, this keeps the file.
    records_ = RecordSet::Empty();
    DropEdit();
    erased_.clear();
    changed_.clear();
    CountChange();
}

void Table::SetRecords(std::vector<RecordRef> records, bool in_key_order) {
    TableRollback::NoteWholeSet(*this, true);
    auto set = std::make_shared<RecordSet>();
    set->records = std::move(records);
    // The flag is taken on trust. If it is true for records out of key order, Locate and
    // FindByCode halve the range wrongly and miss records that are there.
    set->sorted = in_key_order;
    records_ = std::move(set);
    CountChange();
}

void Table::Clear(bool journal) {
    if (file_ || registered_) TableRollback::NoteWholeSet(*this);
    if (journal && file_) {
        // Each record goes through Erase so that it lands in the journal list. Counting down keeps
        // the index valid as the set shrinks, and the set is reached through records_ each time
        // because an erase may replace it with an unshared copy.
        for (int i = Count() - 1; i >= 0; --i) {
            const RecordRef record = records_->records[i];
            (void)Erase(record.Bytes(), true);
        }
    }
    records_ = RecordSet::Empty();
    DropEdit();
    CountChange();
}

void Table::DropEdit() {
    base_.reset();
    working_.reset();
}

// Registry.

void Table::Register() {
    // Entered under the table's own name; further names come from RegisterAlias.
    AddRegistryEntry(Name().View(), this);
    registered_ = true;
}

void Table::Unregister() {
    if (!registered_) return;
    TheLookupCache().Clear();
    // Goes by address and not by name, so aliases leave together with the main entry. The flag
    // tested above spares unregistered tables this walk.
    std::erase_if(Registry(), [this](const RegistryEntry& entry) { return entry.table == this; });
    registered_ = false;
}

Table* Table::Lookup(std::string_view name) {
    // Looked up on every read of a catalogue table, so a name asked for before is answered from the
    // cache, and the usual ASCII name is prefixed and lower-cased on the stack; any other byte takes
    // the full case folding.
    constexpr std::string_view kDefaultFolder = "files.data.";
    // The answer may be a null pointer: names that were not found are kept as well, until the
    // registry next changes.
    if (const std::optional<Table*> known = TheLookupCache().Find(name)) return *known;
    // A name without a dot belongs to the default folder, so "Product" is searched for as
    // "files.data.product", while a name with a dot is only lower-cased.
    const bool prefixed = name.find('.') == std::string_view::npos;
    const size_t length = (prefixed ? kDefaultFolder.size() : 0) + name.size();
    bool ascii = true;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        ascii = ascii && byte != 0 && byte < 0x80;
    }
    // Declared out here because key may be a view into it and is used after the branch ends.
    String folded;
    std::string_view key;
    char buffer[kMaxRegisteredName];
    if (ascii) {
        // Entries are at most kMaxRegisteredName bytes long; folding ASCII keeps the length.
        if (length > sizeof buffer) return nullptr;
        char* out = buffer;
        if (prefixed) out = std::copy(kDefaultFolder.begin(), kDefaultFolder.end(), out);
        for (const char c : name) *out++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        key = {buffer, length};
    } else {
        folded = (prefixed ? String::Format("%.*s%.*s", static_cast<int>(kDefaultFolder.size()),
                                            kDefaultFolder.data(), static_cast<int>(name.size()), name.data())
                           : String(name))
                     .ToLower();
        key = folded.View();
    }
    auto at = RegistryPosition(key);
    Table* const found = at == Registry().end() || at->name.View() != key ? nullptr : at->table;
    // Kept under the caller's own spelling, so "Product" and "product" take an entry each although
    // they lead to the same table.
    TheLookupCache().Keep(name, found);
    return found;
}

void Table::RegisterAlias(std::string_view name, std::string_view alias) {
    // The name is folded like any other lookup, but the alias is entered as written. An unknown
    // name leaves the registry as it was, without an error.
    Table* table = Lookup(name);
    if (!table) return;
    AddRegistryEntry(alias, table);
    // Unregister returns at once when this flag is off, and the alias would then outlive the
    // table.
    table->registered_ = true;
}

// Key lookups.

Table::KeyPosition Table::Locate(const uint8_t* record) const {
    const std::vector<RecordRef>& records = records_->records;
    const TableDef& definition = *definition_;
    const int count = static_cast<int>(records.size());
    // Without a key no record matches. Insert and Put therefore append at the end, while Update
    // and Erase report a missing key.
    if (definition.KeyCount() == 0) return {count, false};
    if (records_->sorted) {
        auto at = std::lower_bound(records.begin(), records.end(), record,
                                   [&definition](const RecordRef& stored, const uint8_t* key) {
                                       return definition.CompareKeys(stored.Bytes(), key) < 0;
                                   });
        // When the key is absent, the index is where it belongs: with keys 10, 20 and 30, a record
        // with key 25 gives index 2. Inserting there keeps the order, so the sorted flag can stay
        // set.
        const int index = static_cast<int>(at - records.begin());
        return {index, at != records.end() && definition.CompareKeys(at->Bytes(), record) == 0};
    }
    // Out of key order (after a sort or a union): every record must be looked at.
    if (AllKeysAreIntegers(definition)) {
        // Reads the integers directly and spares a CompareKeys call for each record. The first
        // match wins; with none, the index is the end, where a new record is appended.
        const std::span<const int> keys = definition.KeyFields();
        for (int i = 0; i < count; ++i) {
            const uint8_t* stored = records[i].Bytes();
            const bool same = std::all_of(keys.begin(), keys.end(), [&](int key) {
                const int offset = definition.Fields()[key].offset;
                return IntAt(stored, offset) == IntAt(record, offset);
            });
            if (same) return {i, true};
        }
        return {count, false};
    }
    for (int i = 0; i < count; ++i) {
        if (definition.CompareKeys(records[i].Bytes(), record) == 0) return {i, true};
    }
    return {count, false};
}

std::optional<std::vector<uint8_t>> Table::KeyRecord(std::initializer_list<FieldValue> key) const {
    // One value is needed for each key field, in the order of the key; part of a key is not
    // accepted.
    if (static_cast<int>(key.size()) != definition_->KeyCount()) return std::nullopt;
    // Fields outside the key stay zero, which does no harm because Locate compares key fields
    // only.
    std::vector<uint8_t> record(RecordSize(), 0);
    const std::span<const int> keys = definition_->KeyFields();
    int i = 0;
    for (const FieldValue& value : key) SetFieldAs(record.data(), keys[i++], value);
    return record;
}

const uint8_t* Table::Find(std::initializer_list<FieldValue> key) const {
    if (IsEmpty()) return nullptr;
    const std::optional<std::vector<uint8_t>> record = KeyRecord(key);
    // A wrong number of key values gives the same null pointer as a key that is not there.
    if (!record) return nullptr;
    return FindRecordOf(record->data());
}

bool Table::Exists(std::initializer_list<FieldValue> key) const { return Find(key) != nullptr; }

const uint8_t* Table::FindByCode(int32_t code) const {
    const std::vector<RecordRef>& records = records_->records;
    const TableDef& definition = *definition_;
    // The halving needs records ordered by the integer at offset 0, which holds when the first key
    // field is the first field. Further key fields don't matter: of several records with the code,
    // the first is returned.
    const bool leading_int_key = definition.KeyCount() > 0 && definition.KeyFields()[0] == 0 &&
                                 definition.Fields()[0].offset == 0 &&
                                 definition.Fields()[0].memory_type == MemoryType::Integer;
    if (records_->sorted && leading_int_key) {
        auto at = std::lower_bound(
            records.begin(), records.end(), code,
            [](const RecordRef& stored, int32_t key) { return IntAt(stored.Bytes(), 0) < key; });
        return at != records.end() && IntAt(at->Bytes(), 0) == code ? at->Bytes() : nullptr;
    }
    // The plain search reads the first four bytes of each record as an integer, whatever field
    // lies there, so shorter records have to be left out.
    if (RecordSize() < 4) return nullptr;
    for (const RecordRef& stored : records) {
        if (IntAt(stored.Bytes(), 0) == code) return stored.Bytes();
    }
    return nullptr;
}

const uint8_t* Table::FindRecordOf(const void* record) const {
    const KeyPosition position = Locate(BytesOf(record));
    return position.found ? records_->records[position.index].Bytes() : nullptr;
}

const uint8_t* Table::RecordAt(int i) const {
    if (i < 0 || i >= Count()) return nullptr;
    return records_->records[i].Bytes();
}

// Searches by field values.

std::optional<int> Table::FindWhere(std::span<const FieldCondition> conditions, int from) const {
    struct Resolved {
        const FieldDef* field;
        FieldValue value;
    };
    if (conditions.size() > static_cast<size_t>(kMaxConditions))
        conditions = conditions.first(kMaxConditions);
    std::vector<Resolved> resolved;
    resolved.reserve(conditions.size());
    const TableDef& definition = *definition_;
    for (const FieldCondition& condition : conditions) {
        const std::optional<int> index = definition.FindFieldExact(condition.field);
        if (!index) {
            const String field(condition.field);
            QueueError(ErrorType::Internal, TranslateFormat("Invalid search for field name table %s field %s",
                                                            Name().CStr(), field.CStr())
                                                .CStr());
            return std::nullopt;
        }
        const FieldDef& field = definition.Fields()[*index];
        if (!field.IsStored()) {
            QueueError(ErrorType::Database, Translate("find on calculated fields is not supported"));
            return std::nullopt;
        }
        // The value in the field's own kind, so that each record costs one comparison.
        const ValueKind kind = field.memory_type == MemoryType::Integer  ? ValueKind::Integer
                               : field.memory_type == MemoryType::Double ? ValueKind::Double
                                                                         : ValueKind::Text;
        // Cutting the text to the field's width lets a longer one match what the field can hold:
        // with size 5, "ABCDEFG" is compared as "ABCDE". For an integer field, a double is rounded
        // first, so 2.5 looks for 3.
        resolved.push_back({&field, ConvertValue(condition.value, kind, field.size)});
    }
    if (from < 0) from = 0;

    // One condition on the only key, an integer that starts the record: a key lookup.
    if (resolved.size() == 1 && definition.KeyCount() == 1 && resolved[0].field == &definition.Fields()[0] &&
        definition.KeyFields()[0] == 0 && resolved[0].field->offset == 0 &&
        resolved[0].field->memory_type == MemoryType::Integer) {
        const uint8_t* found = FindByCode(resolved[0].value.Integer());
        if (!found) return std::nullopt;
        // The lookup gives the record but not its place, so its address is searched for. A record
        // that lies before the starting index counts as not found.
        for (int i = from; i < Count(); ++i) {
            if (records_->records[i].Bytes() == found) return i;
        }
        return std::nullopt;
    }

    // All conditions must hold, so an empty list matches the first record looked at.
    auto matches = [&resolved](const uint8_t* record) {
        for (const Resolved& condition : resolved) {
            const FieldDef& field = *condition.field;
            switch (field.memory_type) {
                case MemoryType::Integer:
                    if (IntAt(record, field.offset) != condition.value.Integer()) return false;
                    break;
                case MemoryType::Double:
                    if (std::fabs(DoubleAt(record, field.offset) - condition.value.Double()) >
                        kDoubleTolerance)
                        return false;
                    break;
                default: {
                    const char* text = reinterpret_cast<const char*>(record + field.offset);
                    // Bounded by the field's bytes, so a text without a NUL doesn't run on into
                    // the next field.
                    const std::string_view stored(text, strnlen(text, field.MemorySize()));
                    if (!EqualsIgnoringCase(stored, condition.value.Text().View())) return false;
                    break;
                }
            }
        }
        return true;
    };
    for (int i = from; i < Count(); ++i) {
        if (matches(records_->records[i].Bytes())) return i;
    }
    return std::nullopt;
}

// Changes.

std::vector<RecordRef>& Table::UnsharedRecords() {
    // Copies the list of references, not the records, which stay shared with the other holders of
    // the old set. A reference to the old list taken before this call no longer leads to this
    // table's records, so callers use the one returned.
    if (records_.use_count() > 1 || records_ == RecordSet::Empty()) {
        auto copy = std::make_shared<RecordSet>();
        copy->records = records_->records;
        copy->sorted = records_->sorted;
        records_ = std::move(copy);
    }
    return records_->records;
}

DbRecord& Table::MutableRecordAt(int index) {
    if (file_ || registered_) TableRollback::NoteStep(*this, index, records_->records[index], false);
    std::vector<RecordRef>& records = UnsharedRecords();
    RecordRef& slot = records[index];
    // Having its own list doesn't make the record its own: another set may still refer to it, and
    // writing in place would alter that table too. Make takes just the bytes, so the flags are
    // carried over separately.
    if (slot->IsShared()) {
        RecordRef copy = RecordRef::Make(slot.Bytes(), RecordSize());
        copy->SetFlags(slot->Flags());
        slot = std::move(copy);
    }
    return *slot;
}

bool Table::RecordsEqual(const uint8_t* a, const uint8_t* b) const {
    // Goes field by field and not over the whole record, so that padding is ignored and doubles
    // are compared with the tolerance.
    for (const FieldDef& field : definition_->Fields()) {
        if (!SameFieldValue(field, a, b)) return false;
    }
    return true;
}

void Table::MarkChangedField(uint8_t* record) const {
    const std::optional<int> index = definition_->FindFieldExact("changed");
    if (!index) return;
    const FieldDef& field = definition_->Fields()[*index];
    // Applies just to tables that have a field named "changed" of the logical type, held as an
    // integer. In other tables the mark lives only in the record's flags.
    if (field.type != FieldType::Logical || field.memory_type != MemoryType::Integer) return;
    const int32_t on = 1;
    std::memcpy(record + field.offset, &on, sizeof on);
}

EditResult Table::Insert(const void* record) {
    const KeyPosition position = Locate(BytesOf(record));
    if (position.found) {
        QueueDatabaseError("Duplicated key for new register. Table:%s.", Name());
        return EditResult::KeyExists;
    }
    // Refusals come before the rollback note and the first change, so a failed insert leaves the
    // table as it was.
    if (file_ && !file_->AcceptsRecord(record)) return EditResult::Refused;
    RecordRef added = RecordRef::Make(record, RecordSize());
    added->SetChanged(true);
    NoteChanged(*added);
    // The empty reference stands for the old state: there was no record at this place.
    if (file_ || registered_) TableRollback::NoteStep(*this, position.index, RecordRef(), false);
    std::vector<RecordRef>& records = UnsharedRecords();
    records.insert(records.begin() + position.index, std::move(added));
    CountRecordChange(record);
    return EditResult::Done;
}

EditResult Table::Update(const void* record) {
    const KeyPosition position = Locate(BytesOf(record));
    if (!position.found) {
        QueueDatabaseError("Inexistent key for actualization. Table:%s.", Name());
        return EditResult::KeyMissing;
    }
    // Saving a record without a change succeeds but makes no new version, mark or rollback note.
    if (RecordsEqual(records_->records[position.index].Bytes(), BytesOf(record))) return EditResult::Done;
    if (file_ && !file_->AcceptsRecord(record)) return EditResult::Refused;
    DbRecord& stored = MutableRecordAt(position.index);
    std::memcpy(stored.Bytes(), record, RecordSize());
    stored.SetChanged(true);
    MarkChangedField(stored.Bytes());
    NoteChanged(stored);
    CountRecordChange(record);
    return EditResult::Done;
}

PutResult Table::Put(const void* record, bool mark) {
    // Replaces or adds as the key requires, so neither a present nor a missing key is an error
    // here, unlike in Insert and Update.
    const KeyPosition position = Locate(BytesOf(record));
    DbRecord* stored;
    if (position.found && RecordsEqual(records_->records[position.index].Bytes(), BytesOf(record)))
        return PutResult::Unchanged;
    if (file_ && !file_->AcceptsRecord(record)) return PutResult::Refused;
    if (position.found) {
        stored = &MutableRecordAt(position.index);
        std::memcpy(stored->Bytes(), record, RecordSize());
    } else {
        if (file_ || registered_) TableRollback::NoteStep(*this, position.index, RecordRef(), false);
        std::vector<RecordRef>& records = UnsharedRecords();
        stored =
            records.insert(records.begin() + position.index, RecordRef::Make(record, RecordSize()))->Get();
    }
    // With mark off, this also clears a mark left by an earlier local change.
    stored->SetChanged(mark);
    if (mark) {
        MarkChangedField(stored->Bytes());
        NoteChanged(*stored);
    }
    CountRecordChange(record);
    return PutResult::Stored;
}

EditResult Table::Erase(const void* record, bool journal) {
    const KeyPosition position = Locate(BytesOf(record));
    if (!position.found) {
        if (journal) QueueDatabaseError("Inexistent key to erase. Table:%s.", Name());
        return EditResult::KeyMissing;
    }
    if (file_ || registered_)
        TableRollback::NoteStep(*this, position.index, records_->records[position.index], true);
    std::vector<RecordRef>& records = UnsharedRecords();
    // Moved out before its slot goes, so that the bytes live to the end of the call: record may
    // point into this very record, as it does when it came from RecordAt, and is read again when
    // the change is counted.
    RecordRef removed = std::move(records[position.index]);
    records.erase(records.begin() + position.index);
    if (journal && file_) erased_.push_back(std::move(removed));
    CountRecordChange(record);
    return EditResult::Done;
}

void Table::ApplyReceived(const void* record, bool erased) {
    // Neither call marks or journals the change, so it isn't taken for one made here. The results
    // are dropped because erasing a missing record, or storing an equal one, leaves nothing to do.
    if (erased) {
        (void)Erase(record, false);
    } else {
        (void)Put(record, false);
    }
}

// Other operations.

std::optional<int32_t> Table::NextCounter() const {
    // Stays 0 for an empty table, for negative keys, and for a key that is not a single integer.
    // All records are looked at, so the key order doesn't matter.
    int32_t greatest = 0;
    if (definition_->KeyCount() == 1) {
        const FieldDef& key = definition_->Fields()[definition_->KeyFields()[0]];
        if (key.memory_type == MemoryType::Integer) {
            for (const RecordRef& record : records_->records)
                greatest = std::max(greatest, IntAt(record.Bytes(), key.offset));
        }
    }
    const CounterService& service = TheCounterService();
    if (!service) return std::nullopt;
    String name = Name();
    char* bytes = name.Buffer();
    for (int i = 0; i < name.Length(); ++i) {
        // The service gets the name with underscores: "files.data.product" becomes
        // "files_data_product".
        if (bytes[i] == '.') bytes[i] = '_';
    }
    return service(name, 1, greatest);
}

ReferencedRecord Table::FindReferenced(std::string_view field_name, const void* record) const {
    const std::optional<int> index = definition_->FindFieldExact(field_name);
    if (!index) return {};
    const FieldDef& field = definition_->Fields()[*index];
    // Only integer fields are followed. Here and in the steps below, a missing link gives an empty
    // result and not an error.
    if (!field.HasRelation() || field.memory_type != MemoryType::Integer) return {};
    Table* foreign = Lookup(field.foreign_table.View());
    if (!foreign) return {};
    const std::optional<int> foreign_index = foreign->Definition().FindFieldExact(field.foreign_field.View());
    if (!foreign_index) return {};
    const int32_t value = IntAt(BytesOf(record), field.offset);
    // The foreign field may hold the code as text, in which case 15 is searched for as "15".
    const bool text_key = foreign->Definition().Fields()[*foreign_index].type == FieldType::Text;
    const String text = String::FromInt(value);
    std::vector<FieldCondition> conditions;
    conditions.push_back({field.foreign_field.View(), text_key ? FieldValue(text) : FieldValue(value)});
    // Narrows the search to records whose on_field holds on_value, for foreign tables where the
    // code alone doesn't pick one record.
    if (!field.on_field.IsEmpty()) conditions.push_back({field.on_field.View(), FieldValue(field.on_value)});
    const std::optional<int> at = foreign->FindWhere(conditions);
    if (!at) return {};
    return {foreign, foreign->RecordAt(*at)};
}

void Table::LogRecord(const char* label, const void* record) const {
    Log(LogCategory::Debug, 4, "%s: %s", label, Name().CStr());
    // Checked before the line is built, since turning each field into text is wasted work when
    // level 5 is not logged.
    if (log_detail::max_level[static_cast<int>(LogCategory::Debug)] < 5) return;
    String line;
    for (int i = 0; i < FieldCount(); ++i) {
        line.AppendFormat("%s:%s, ", definition_->FieldShortName(i).CStr(), GetText(record, i).CStr());
    }
    Log(LogCategory::Debug, 5, "%s", line.CStr());
}

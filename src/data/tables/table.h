#pragma once
// Table: the handle of a table of the record database. It holds one reference to a definition
// (TableDef) and one to a record set shared copy-on-write with other tables, and, for a table kept
// in a file, its file state. Copying a handle shares the definition and the records and gives a
// memory table: the copy has no file state, is not registered and has no edit open. Every change of
// the records makes the set unshared first, and a record held elsewhere is copied before it changes.
//
// Records are passed as their bytes (RecordSize() bytes laid out by the definition; the typed
// records of the catalogue have that layout). Pointers to stored records stay valid until the next
// change of the table.
//
// A table registered by name (Register) is found by Lookup until it is destroyed. Everything runs
// on the program's one thread.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "data/tables/db_record.h"
#include "data/tables/field_value.h"
#include "data/tables/record_set.h"
#include "data/tables/table_def.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"
#include "foundation/trees/xml_node.h"

// The file state of a file table; its form belongs to the file layer (data/files/).
class TableFile;

// Results of the changes that can fail. A failure has already been queued for the user: a key as a
// "Database" message, a value too wide by the file layer.
enum class [[nodiscard]] EditResult : uint8_t{
    Done,
    KeyExists,   // Insert: a record with the key is already there
    KeyMissing,  // Update, Erase: no record with the key
    Refused,     // a file table: a value does not fit in its field's width in the file
};

// Whether Put stored anything.
enum class PutResult : uint8_t {
    Unchanged,  // an equal record was already there
    Stored,     // a record was added or replaced
    Refused,    // a file table: a value does not fit in its field's width in the file
};

// Setting a field by name: fails only for a name that the definition does not have.
enum class [[nodiscard]] FieldSet : uint8_t{
    Done,
    UnknownField,
};

// One condition of FindWhere: the named field holds value (texts without regard to case, doubles
// within 1e-6).
struct FieldCondition {
    std::string_view field;
    FieldValue value;
};

class Table;

// A stored record found through a relation, and the table it lives in.
struct ReferencedRecord {
    Table* table = nullptr;
    const uint8_t* record = nullptr;
};

// The master terminal's counter service: the next number of the named counter, at least minimum
// and advanced by step, or nullopt when the master cannot be asked. The terminal network connects
// it; without it NextCounter answers nullopt.
using CounterService = std::function<std::optional<int32_t>(const String& name, int step, int32_t minimum)>;
void SetCounterService(CounterService service);

// Whether a filter's operand may name a field of the table. Values typed by a user or sent by a
// peer are always constants; only a bare word of a query (and the API's own filter call) may name
// a field, whose value each record then compares with.
enum class FilterOperand : uint8_t {
    Constant,
    FieldOrConstant,
};

class Table {
  public:
    static constexpr int kMaxConditions = 16;
    static constexpr int kMaxRegisteredName = 127;

    // An empty memory table: the shared empty definition and record set.
    Table();
    // An empty memory table with the definition.
    explicit Table(std::shared_ptr<const TableDef> definition);
    explicit Table(TableDef definition) : Table(std::make_shared<const TableDef>(std::move(definition))) {}
    // Shares the other table's definition and records (Assign with records).
    Table(const Table& other);
    Table& operator=(const Table& other);
    // Takes everything over, file state, registration and open edit included; other is left empty.
    Table(Table&& other) noexcept;
    Table& operator=(Table&& other) noexcept;
    // Leaves the registry and drops the edit, the file state and the records.
    ~Table();

    // The target (this table) shares the source's definition and, with with_records, its records
    // (else it is empty); an open edit of this table is dropped and its file state freed, so it is a
    // memory table afterwards. Nothing happens when source is this table.
    void Assign(const Table& source, bool with_records);
    // Gives an empty table a new definition; the file state stays. A table that holds records is
    // left unchanged: "setting structure of tables containing data is not supported" is queued and
    // the answer is false.
    bool SetStructure(std::shared_ptr<const TableDef> definition);
    // Empties the table. With journal, a file table first erases every record with journalling
    // (last first) so that the save writes the erasures. An open edit is dropped.
    void Clear(bool journal = false);

    const TableDef& Definition() const { return *definition_; }
    const std::shared_ptr<const TableDef>& SharedDefinition() const { return definition_; }
    const String& Name() const { return definition_->Name(); }
    int RecordSize() const { return definition_->RecordSize(); }
    int FieldCount() const { return definition_->FieldCount(); }
    const FieldDef* FieldAt(int index) const { return definition_->FieldAt(index); }
    std::optional<int> FindField(std::string_view name) const { return definition_->FindField(name); }

    int Count() const { return static_cast<int>(records_->records.size()); }
    bool IsEmpty() const { return records_->records.empty(); }
    // True while the records are in key order, so that key lookups halve.
    bool IsSorted() const { return records_->sorted; }
    bool IsFileTable() const { return file_ != nullptr; }
    // Incremented by every change of the records.
    uint32_t ChangeCount() const { return change_count_; }
    // A number no other table, and no other state of this one, ever has: every table made, and
    // every change of its records, takes a new one. What is worked out from a table's records can be
    // kept under it alone; a table's address and change count may recur once it is replaced.
    uint64_t Version() const { return version_; }
    // From now on the table keeps the keys of the records that changes of one record (Insert,
    // Update, Put, Erase and what goes through them) touch, so that what is worked out from the
    // records can follow those changes instead of starting over. Any other change of the records
    // restarts the trail; it holds the latest kMaxTrail changes.
    static constexpr int kMaxTrail = 1024;
    void KeepChangeTrail();
    // Copies of the records (their key fields are what counts) touched since the table was at
    // version, oldest first; a record may appear more than once. Nullopt when the trail does not
    // reach back to that version of this table, which then has to be looked at whole. The pointers
    // hold until the next change.
    std::optional<std::vector<const uint8_t*>> ChangedSince(uint64_t version) const;
    // The records, in table order.
    std::span<const RecordRef> Records() const { return records_->records; }
    // Replaces the records by these, which the table then holds; in_key_order says whether they
    // are in the table's key order (only then do key lookups halve). For the operators that build
    // tables (filters, sorts, joins).
    void SetRecords(std::vector<RecordRef> records, bool in_key_order);
    // True when both tables hold the very same record set.
    bool SharesRecordsWith(const Table& other) const { return records_ == other.records_; }

    // Registry. Register enters the table under its definition's name (cut to kMaxRegisteredName
    // bytes); a table may be entered under further names by RegisterAlias. The entries go when the
    // table is destroyed or Unregister is called.
    void Register();
    void Unregister();
    bool IsRegistered() const { return registered_; }
    // The registered table of that name: a name without '.' gets the "files.data." prefix, and the
    // name is lower-cased. Null when none.
    static Table* Lookup(std::string_view name);
    // When a table is registered under name, registers it under alias too.
    static void RegisterAlias(std::string_view name, std::string_view alias);

    // Key lookups: one value per key field, in key order, each converted to its field's kind.
    // Null, or false, when the table is empty, the count differs from the key count, or there is no
    // such record.
    const uint8_t* Find(std::initializer_list<FieldValue> key) const;
    bool Exists(std::initializer_list<FieldValue> key) const;
    // The stored record whose first 4 bytes (the integer key that starts the record) equal code.
    const uint8_t* FindByCode(int32_t code) const;
    // The stored record with the key of the given record bytes, or null.
    const uint8_t* FindRecordOf(const void* record) const;
    // The record bytes at position i, or null.
    const uint8_t* RecordAt(int i) const;
    // Copies of a stored record in the caller's record type: nullopt when there is none.
    template <class Record>
    std::optional<Record> GetByCode(int32_t code) const {
        return CopyAs<Record>(FindByCode(code));
    }
    template <class Record>
    std::optional<Record> GetAt(int i) const {
        return CopyAs<Record>(RecordAt(i));
    }
    template <class Record>
    std::optional<Record> Get(std::initializer_list<FieldValue> key) const {
        return CopyAs<Record>(Find(key));
    }

    // The position of the first record at or after from, in table order, that meets every condition
    // (at most kMaxConditions; none matches every record); nullopt when none. An unknown field name
    // queues "Invalid search for field name table %s field %s" (Internal Error), a calculated field
    // "find on calculated fields is not supported" (Database), and nothing is found.
    std::optional<int> FindWhere(std::span<const FieldCondition> conditions, int from = 0) const;
    std::optional<int> FindWhere(std::initializer_list<FieldCondition> conditions, int from = 0) const {
        return FindWhere(std::span<const FieldCondition>(conditions.begin(), conditions.size()), from);
    }
    bool ExistsWhere(std::initializer_list<FieldCondition> conditions) const {
        return FindWhere(conditions).has_value();
    }
    template <class Record>
    std::optional<Record> GetWhere(std::initializer_list<FieldCondition> conditions) const {
        const std::optional<int> at = FindWhere(conditions);
        return at ? CopyAs<Record>(RecordAt(*at)) : std::nullopt;
    }

    // Changes. The record bytes are RecordSize() bytes.
    // Adds a record with the changed mark at its key position; KeyExists ("Duplicated key for new
    // register. Table:%s.") when the key is there.
    EditResult Insert(const void* record);
    // Replaces the record with the same key and marks it changed (and sets a logical field named
    // "changed"); nothing changes when the stored record is already equal. KeyMissing ("Inexistent
    // key for actualization. Table:%s.") when there is none.
    EditResult Update(const void* record);
    // Inserts or replaces by key. A stored record starts unmarked; with mark it is marked changed
    // and a logical "changed" field is set.
    PutResult Put(const void* record, bool mark);
    // Removes the record with that key. With journal the missing key is reported ("Inexistent key to
    // erase. Table:%s."), and on a file table the removed record is kept for the next save, which
    // writes it as erased.
    EditResult Erase(const void* record, bool journal);
    // A record of a transaction received from another terminal: erased ones are removed without
    // journalling, others put without marking.
    void ApplyReceived(const void* record, bool erased);

    // The records erased with journalling since the last save, oldest first; the save takes them.
    std::span<const RecordRef> ErasedRecords() const { return erased_; }
    std::vector<RecordRef> TakeErasedRecords() { return std::move(erased_); }

    // Edits. BeginEdit opens an edit (nothing when one is open): editors change Working(), and
    // Commit merges those changes into the table field by field, so that changes made meanwhile by
    // others to other fields of the same records survive; it then saves a changed file table through
    // the journal. Rollback drops the edit. Working() is the table itself when no edit is open.
    void BeginEdit();
    bool IsEditing() const { return working_ != nullptr; }
    Table& Working() { return working_ ? *working_ : *this; }
    const Table& Base() const { return base_ ? *base_ : *this; }
    // True when the working copy differs from the base snapshot by key or by stored record.
    bool IsModified() const;
    void Commit();
    void Rollback();
    // Makes the records equal to the source's by key with the same merge: missing ones are erased
    // with journalling, new or different ones put and marked.
    void SyncFrom(const Table& source);

    // File tables: the handle's side of the file layer (data/files/TableFile).
    using Listener = void (*)();
    // Gives the table the definition, loads its file (with recovery of an interrupted rewrite) and
    // registers it. A missing file leaves the table empty; a file that cannot be read leaves it
    // empty and never written.
    void Open(std::shared_ptr<const TableDef> definition);
    void Open(TableDef definition) { Open(std::make_shared<const TableDef>(std::move(definition))); }
    // Opens the table with the model's structure under name ("files.data." prefixed when it has no
    // '.'); an empty name only takes the structure, as a memory table.
    void OpenLike(std::string_view name, const Table& model);
    // Opens a table described by the children of node (one per field, as FieldDef::FromNode reads
    // them), laid out as a derived table. False, with nothing opened, for a name that would give a
    // path outside the data folders.
    [[nodiscard]] bool OpenFromNodes(std::string_view name, const XmlNode& node);
    // Saves a file table: with flags 0 the changed and erased records go to the journal in one
    // transaction; with kSaveRewrite (TableSaveFlags, data/files/table_file.h) the whole file is
    // rewritten. NotFileTable for a memory table; Failed (already reported) when a rewrite failed
    // and the old file stays.
    enum class SaveResult : uint8_t { Saved, NotFileTable, Failed };
    SaveResult Save(int flags = 0);
    // Counts a change and calls the listeners.
    void Notify();
    // File tables only: a listener is present once and called at once when it is added.
    void AddListener(Listener listener);
    void RemoveListener(Listener listener);
    // The code of a day table: digit 1..9 (above 9 counts as 9) and the letter, or the letter alone.
    void SetTableCode(int digit, char letter);
    // "" for a table without a code or without a file.
    const char* TableCode() const;
    TableFile* File() const { return file_.get(); }

    // The next free key of a table with one key field, from the master's counter service (the
    // counter named as the table with '.' turned into '_', at least the greatest key); nullopt when
    // the service cannot be asked.
    std::optional<int32_t> NextCounter() const;
    // Follows the relation of the named integer field of record: the foreign table's record whose
    // foreign field holds the value (and whose on_field holds on_value). Nulls when none.
    ReferencedRecord FindReferenced(std::string_view field, const void* record) const;
    // Logs the label and table name (DEBUG, level 4), then every field as "name:value, " (level 5).
    void LogRecord(const char* label, const void* record) const;

    // Typed field access: conversion between a field and the kind the caller wants (see
    // field_access.cpp for the table of conversions). An index outside the fields reads as 0, ""
    // or, for a day, 0 and is ignored when set; calculated fields read as doubles and are never set.
    FieldValue GetFieldAs(const void* record, int field, ValueKind kind, int text_size = 0) const;
    void SetFieldAs(void* record, int field, const FieldValue& value) const;

    int32_t GetInt(const void* record, int field) const;
    double GetDouble(const void* record, int field) const;
    DayNumber GetDay(const void* record, int field) const;
    // The field as text of at most size - 1 characters (no limit when size is 0).
    String GetText(const void* record, int field, int size = 0) const;
    // By name (FindField); an unknown name gives 0, "" or the day of 1970-01-01.
    int32_t GetIntByName(const void* record, std::string_view name) const;
    double GetDoubleByName(const void* record, std::string_view name) const;
    DayNumber GetDayByName(const void* record, std::string_view name) const;
    // Text fields whole; other fields converted, at most 31 characters.
    String GetStringByName(const void* record, std::string_view name) const;
    String GetTextByName(const void* record, std::string_view name, int size) const;
    // The named field of the first record; 0 or "" for an empty table.
    int32_t FirstInt(std::string_view name) const;
    double FirstDouble(std::string_view name) const;
    String FirstString(std::string_view name) const;
    // Field 0 of the first record; 0 for an empty table.
    int32_t FirstValueInt() const;
    double FirstValueDouble() const;

    void SetInt(void* record, int field, int32_t value) const;
    void SetDouble(void* record, int field, double value) const;
    void SetDay(void* record, int field, DayNumber day) const;
    void SetText(void* record, int field, std::string_view text) const;
    FieldSet SetIntByName(void* record, std::string_view name, int32_t value) const;
    FieldSet SetDoubleByName(void* record, std::string_view name, double value) const;
    FieldSet SetDayByName(void* record, std::string_view name, DayNumber day) const;
    FieldSet SetTextByName(void* record, std::string_view name, std::string_view text) const;

    // Relational operators (data/relational/, data/rpn/). Each returns a new memory table and leaves
    // its inputs unchanged; a refusal queues its "Database" message and returns an empty table.
    // Views share the input's stored records; operators that build new fields make new records,
    // marked changed. Operators are given as codes 0 "<", 1 "=", 2 "<=", 3 ">", 4 "<>", 5 ">=" or
    // the characters '<', '=', '>', '!'.
    //
    // The records whose field compares with the operand as the operator says, in table order.
    Table Filter(std::string_view field, int operation, std::string_view operand,
                 FilterOperand kind = FilterOperand::Constant) const;
    Table FilterInt(std::string_view field, int operation, int32_t value) const;
    Table FilterDouble(std::string_view field, int operation, double value) const;
    // The same selection made on this table itself (the query language's tables).
    void FilterInPlace(std::string_view field, int operation, std::string_view operand,
                       FilterOperand kind = FilterOperand::Constant);
    // The records whose field value occurs (does not occur) among other's other_field values.
    Table FilterIn(std::string_view field, const Table& other, std::string_view other_field) const;
    Table FilterNotIn(std::string_view field, const Table& other, std::string_view other_field) const;
    // Only the listed fields (a comma list, or indexes), in list order, over the same records.
    Table Select(std::string_view fields) const;
    Table SelectIndexes(std::span<const int> fields) const;
    // Ordered by one field (stable); not in key order afterwards.
    Table Sort(std::string_view field, bool ascending) const;
    Table FirstN(int n) const;
    // One record per distinct value of the GROUP fields; operation_list names one of GROUP, SUM,
    // COUNT, AVERAGE, MAX, MIN, SUB for each field in field order.
    Table Group(std::string_view operation_list) const;
    // Each record of this table with the one record of right whose field holds its value; a left
    // join keeps unmatched records with a zero right part.
    Table InnerJoin(const Table& right, std::string_view left_field, std::string_view right_field) const;
    Table LeftJoin(const Table& right, std::string_view left_field, std::string_view right_field) const;
    Table MultiJoin(bool keep_unmatched, const Table& right, std::span<const std::string_view> left_fields,
                    std::span<const std::string_view> right_fields) const;
    // This table's records followed by other's; not in key order.
    Table Union(const Table& other) const;
    // Row i of this table and of every other table side by side; all must have as many records.
    Table Unite(std::span<const Table* const> others) const;
    // The records converted to model's fields.
    Table Cast(const Table& model) const;
    // A view with one more field, calculated by the program (validated first).
    Table AddProgramField(std::string_view name, std::span<const uint16_t> words) const;

    // A memory table of the definition holding the records (each shared); sorted says whether they
    // are in the definition's key order.
    Table(std::shared_ptr<const TableDef> definition, std::vector<RecordRef> records, bool sorted);

    // A copy of record bytes as a typed record; nullopt for null.
    template <class Record>
    static std::optional<Record> CopyAs(const uint8_t* bytes) {
        if (!bytes) return std::nullopt;
        Record record;
        std::memcpy(static_cast<void*>(&record), bytes, sizeof(Record));
        return record;
    }

  private:
    friend class TableRollback;
    // A file table or a registered one tells the current TableRollback before it changes its
    // records or marks.
    void NoteRollback();
    // The definition replaced and the records, edit and erasures dropped; the file state stays.
    void ReplaceStructure(std::shared_ptr<const TableDef> definition);
    // Position of the record with the key of record: found, or where it would be inserted.
    struct KeyPosition {
        int index;
        bool found;
    };
    KeyPosition Locate(const uint8_t* record) const;
    // A scratch record holding the key values, nullopt when their count is wrong.
    std::optional<std::vector<uint8_t>> KeyRecord(std::initializer_list<FieldValue> key) const;
    // Makes the record set unshared; the returned vector may then be changed. The caller has told
    // the rollback what it changes.
    std::vector<RecordRef>& UnsharedRecords();
    // The record at index, copied first when it is held elsewhere.
    DbRecord& MutableRecordAt(int index);
    // True when two records are equal field by field (texts by bytes, doubles within 1e-6;
    // calculated fields ignored).
    bool RecordsEqual(const uint8_t* a, const uint8_t* b) const;
    static bool SameFieldValue(const FieldDef& field, const uint8_t* a, const uint8_t* b);
    // Sets a logical field named "changed" to true.
    void MarkChangedField(uint8_t* record) const;
    void DropEdit();
    // The commit merge of base into this table from working; true when something changed.
    bool MergeEdit(const Table& base, const Table& working);
    // A change of the records as a whole (the trail restarts), and a change of the one record with
    // record's key, or none for a notice that changes no record (the trail follows).
    void CountChange();
    void CountRecordChange(const void* record);
    struct ChangeTrail;
    static uint64_t NewVersion();

    std::shared_ptr<const TableDef> definition_;
    std::shared_ptr<RecordSet> records_;
    // Connects the file's change counter and received records to this table.
    void ConnectFile();
    // Every record, in key order, as the file layer takes them.
    std::vector<const void*> RecordPointers() const;
    // A file table notes each record it marks changed, so that a save looks at those alone.
    void NoteChanged(const DbRecord& record);
    // The noted records still held and still marked, each once, with their marks cleared.
    std::vector<RecordRef> TakeChangedRecords();

    std::unique_ptr<TableFile> file_;
    std::vector<RecordRef> erased_;
    std::vector<RecordRef> changed_;
    uint32_t change_count_ = 0;
    uint64_t version_ = NewVersion();
    std::unique_ptr<ChangeTrail> trail_;
    bool registered_ = false;
    std::unique_ptr<Table> base_;
    std::unique_ptr<Table> working_;
};

// A view of the table with every field renamed from the comma list (one name per field, each at
// most 90 characters).
Table NameFields(const Table& table, std::string_view names);
// A view of the table with one more field calculated from the expression: a comma list of operation
// names, numbers and field references ("name" or "name:position" for the number written in a text
// from that character on).
Table AddRPNField(const Table& table, std::string_view name, std::string_view expression);

// The handle's side of file tables: the TableFile of data/files/ reads and writes the lines; the
// table holds the records, their changed marks and the erased list.
#include <algorithm>

#include "data/files/table_file.h"
#include "data/tables/table.h"

// The callbacks capture this, so file_ must not call them once this table is gone or its file
// belongs to another table. A received image carries its flags in byte 2 and the record from byte
// 4.
void Table::ConnectFile() {
    if (!file_) return;
    file_->SetChangeCounter([this] { CountRecordChange(nullptr); });
    file_->SetReceiver([this](std::string_view image) {
        const bool erased = (static_cast<uint8_t>(image[2]) & DbRecord::kErased) != 0;
        ApplyReceived(image.data() + 4, erased);
    });
}

// The order matters: ReplaceStructure sets the definition that the TableFile and RecordSize() use,
// and the callbacks are connected before loading starts. When the outcome is not Loaded,
// SetRecords is skipped, yet the table still notifies and registers.
void Table::Open(std::shared_ptr<const TableDef> definition) {
    // Opening reads the records anew, so whatever the table held is replaced.
    ReplaceStructure(std::move(definition));
    file_ = std::make_unique<TableFile>(definition_);
    ConnectFile();
    TableFile::LoadResult loaded = file_->LoadOrRecover();
    if (loaded.outcome == TableFile::LoadOutcome::Loaded) {
        std::vector<RecordRef> records;
        records.reserve(loaded.records.size());
        for (const String& bytes : loaded.records) {
            // Shorter records are skipped because Make is given RecordSize() bytes to take; of
            // longer ones only that many bytes are passed on.
            if (bytes.Length() < RecordSize()) continue;
            records.push_back(RecordRef::Make(bytes.Data(), RecordSize()));
        }
        SetRecords(std::move(records), true);
    }
    file_->Notify();
    Register();
}

// With an empty name the table takes over the model through Assign and no file is opened. With a
// name only the model's definition is used, and the records come from the file of that name.
void Table::OpenLike(std::string_view name, const Table& model) {
    if (name.empty()) {
        Assign(model, false);
        return;
    }
    TableDef definition = model.Definition();
    definition.SetName(name);
    Open(std::move(definition));
}

bool Table::OpenFromNodes(std::string_view name, const XmlNode& node) {
    std::vector<FieldDef> fields;
    for (const std::unique_ptr<XmlNode>& child : node.Children())
        fields.push_back(FieldDef::FromNode(*child));
    TableDef::LayOutDerived(fields);
    TableDef definition(name, std::move(fields));
    // The name comes from a client of the program's server: it may not reach outside the data.
    if (!TableFile::PathOfTable(definition.Name().View())) return false;
    Open(std::move(definition));
    return true;
}

// The pointers do not own the records, so they must be used before the set changes. An unsorted
// set is put in key order in the returned list only; the set keeps its order, and records with
// equal keys stay in the order they were held.
std::vector<const void*> Table::RecordPointers() const {
    std::vector<const void*> pointers;
    pointers.reserve(records_->records.size());
    for (const RecordRef& record : records_->records) pointers.push_back(record.Bytes());
    if (!records_->sorted) {
        const TableDef& definition = *definition_;
        std::stable_sort(pointers.begin(), pointers.end(), [&definition](const void* a, const void* b) {
            return definition.CompareKeys(a, b) < 0;
        });
    }
    return pointers;
}

// A record may be noted more than once; TakeChangedRecords sorts that out.
void Table::NoteChanged(const DbRecord& record) {
    if (file_) changed_.emplace_back(const_cast<DbRecord*>(&record));
}

std::vector<RecordRef> Table::TakeChangedRecords() {
    std::vector<RecordRef> changed;
    changed.reserve(changed_.size());
    for (const RecordRef& noted : changed_) {
        // A noted record may since have been copied, replaced or erased: the one held now counts.
        const KeyPosition position = Locate(noted.Bytes());
        if (!position.found) continue;
        const RecordRef& held = records_->records[position.index];
        if (!held->IsChanged()) continue;
        // Clearing the mark here also drops duplicates: a record noted twice is taken the first
        // time and found unmarked the second.
        held->SetChanged(false);
        changed.push_back(held);
    }
    changed_.clear();
    return changed;
}

// A rewrite writes every held record, so erased ones vanish by being left out; otherwise only
// changed and erased records go through the journal. Compressed files are always rewritten.
Table::SaveResult Table::Save(int flags) {
    if (!file_) return SaveResult::NotFileTable;
    NoteRollback();
    if (file_->IsCompressed()) flags |= kSaveRewrite | kSaveCompressed;
    if (flags & kSaveRewrite) {
        // A failed rewrite returns before any mark or list is cleared, so the changes are still
        // pending for a later Save.
        if (!file_->Rewrite(RecordPointers(), flags)) return SaveResult::Failed;
        for (const RecordRef& record : records_->records) record->SetChanged(false);
        changed_.clear();
        erased_.clear();
        return SaveResult::Saved;
    }
    // This vector keeps the changed records alive while changed_bytes points into them. For the
    // same reason erased_ is cleared only after the journal call.
    const std::vector<RecordRef> changed = TakeChangedRecords();
    std::vector<const void*> changed_bytes;
    changed_bytes.reserve(changed.size());
    for (const RecordRef& record : changed) changed_bytes.push_back(record.Bytes());
    std::vector<const void*> erased_bytes;
    erased_bytes.reserve(erased_.size());
    for (const RecordRef& record : erased_) erased_bytes.push_back(record.Bytes());
    file_->SaveThroughJournal(changed_bytes, erased_bytes);
    erased_.clear();
    return SaveResult::Saved;
}

void Table::Notify() {
    if (file_) {
        file_->Notify();
    } else {
        CountRecordChange(nullptr);
    }
}

void Table::AddListener(Listener listener) {
    // Without a file, listeners and table codes are ignored and TableCode returns an empty text.
    if (file_) file_->AddListener(listener);
}

void Table::RemoveListener(Listener listener) {
    if (file_) file_->RemoveListener(listener);
}

void Table::SetTableCode(int digit, char letter) {
    if (file_) file_->SetTableCode(digit, letter);
}

const char* Table::TableCode() const { return file_ ? file_->TableCode() : ""; }

/*
 * Carries the records of one table into another, pairing fields by short name instead of position.
 * The pairs are worked out once, key fields first; each source record then yields a key, the key
 * finds the target's record, and that record is erased or written over. Replacing a table runs the
 * same merge into an empty staging table and passes the outcome on.
 */
#include <cstring>
#include <vector>

#include "data/query/query_language.h"
#include "data/relational/record_copy.h"
#include "foundation/messages/message_queue.h"
#include "foundation/text/name_table.h"
#include "foundation/translation/translate.h"

namespace {

constexpr NameRow kUpdateModes[] = {
    {0, "INSERT_UPDATE"},
    {1, "REPLACE"},
    {2, "DELETE"},
    {-1, nullptr},
};

constexpr std::string_view kEmployeeTable = "files.data.orvtmemp";
constexpr std::string_view kPasswordField = "passwfo";
// A source password of this value leaves the stored password as it is.
constexpr int32_t kKeepPassword = -1;

struct FieldPair {
    int source;
    int target;
};

// Source fields matched to target fields by name (after any '.'): the target's key fields first,
// then the others. nullopt when a target key field has no source field.
std::optional<std::vector<FieldPair>> MapFields(const Table& source, const Table& target) {
    std::vector<int> source_of(static_cast<size_t>(target.FieldCount()), -1);
    for (int i = 0; i < source.FieldCount(); ++i) {
        std::optional<int> j = target.FindField(source.Definition().FieldShortName(i).View());
        // When two source fields share a short name the first one wins, and a target field that is
        // not stored gets no source.
        if (j && source_of[*j] < 0 && target.FieldAt(*j)->IsStored()) source_of[*j] = i;
    }
    std::vector<FieldPair> pairs;
    for (int key : target.Definition().KeyFields()) {
        if (source_of[key] < 0) return std::nullopt;
        pairs.push_back({source_of[key], key});
    }
    // ApplyRecords takes the first key_count pairs as the key, so the other fields may only be
    // added after them.
    for (int j = 0; j < target.FieldCount(); ++j)
        if (source_of[j] >= 0 && !target.FieldAt(j)->primary_key) pairs.push_back({source_of[j], j});
    return pairs;
}

}  // namespace

std::optional<UpdateMode> UpdateModeByName(std::string_view name) {
    // The number found is cast straight to UpdateMode, so the rows of the table and the enum must
    // agree.
    int mode = NameTableValue(kUpdateModes, String(name).CStr());
    if (mode < 0) return std::nullopt;
    return static_cast<UpdateMode>(mode);
}

ApplyResult ApplyRecords(const Table& source, UpdateMode mode, Table& target, bool protect_passwords) {
    if (mode == UpdateMode::Replace) {
        // The staging table is filled first, so missing key fields are found while the target is
        // still untouched.
        Table staging(target.SharedDefinition());
        if (ApplyRecords(source, UpdateMode::InsertUpdate, staging, false) != ApplyResult::Applied)
            return ApplyResult::MissingKeyFields;
        target.SyncFrom(staging);
        return ApplyResult::Applied;
    }

    std::optional<std::vector<FieldPair>> pairs = MapFields(source, target);
    if (!pairs) {
        String message = String::Format(Translate("Not enough key fields for operation over table %s"),
                                        target.Name().CStr());
        QueueError(ErrorType::Database, message.CStr());
        return ApplyResult::MissingKeyFields;
    }
    const int key_count = target.Definition().KeyCount();
    int kept_password = -1;
    if (protect_passwords && target.Name() == kEmployeeTable)
        if (std::optional<int> field = target.FindField(kPasswordField)) kept_password = *field;

    std::vector<uint8_t> record(static_cast<size_t>(target.RecordSize()));
    for (const RecordRef& stored : source.Records()) {
        const uint8_t* bytes = stored->Bytes();
        // Cleared for each record, so that a field without a source is zero in a new record and
        // does not keep the preceding record's value.
        std::fill(record.begin(), record.end(), 0);
        for (int k = 0; k < key_count; ++k)
            CopyFieldInto(source, bytes, (*pairs)[k].source, target, record.data(), (*pairs)[k].target);
        const uint8_t* existing = target.FindRecordOf(record.data());
        if (mode == UpdateMode::Delete) {
            // Journalled, so that the erasure reaches a file table's file; a key that is not there
            // is no error here.
            if (existing) static_cast<void>(target.Erase(record.data(), true));
            continue;
        }
        // Starting from the stored record keeps the target fields that the source does not have.
        if (existing) std::memcpy(record.data(), existing, record.size());
        for (size_t p = key_count; p < pairs->size(); ++p) {
            const FieldPair& pair = (*pairs)[p];
            // With a source password of -1 an existing employee keeps the stored one, while a new
            // employee's stays zero.
            if (pair.target == kept_password && source.GetInt(bytes, pair.source) == kKeepPassword) continue;
            CopyFieldInto(source, bytes, pair.source, target, record.data(), pair.target);
        }
        target.Put(record.data(), true);
    }
    return ApplyResult::Applied;
}

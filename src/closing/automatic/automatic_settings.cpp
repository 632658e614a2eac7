/*
 * Reads and writes parameter records for setup forms through the table's working copy, so that
 * forms see changes not yet committed. The stores pass their puts to one helper, which opens and
 * commits an edit or joins the one already open. Each put starts from the record as it stands, so
 * the fields a form does not edit are kept.
 */
#include "closing/automatic/automatic_settings.h"

#include <climits>
#include <cstring>

#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/text/fixed_text.h"

namespace {

// Inside an edit already open, the record as that edit has it so far.
std::optional<ParamRecord> FindRecord(int record, std::string_view code) {
    Table* params = ParamTable();
    return params ? params->Working().GetWhere<ParamRecord>(
                        {{"codigo", record}, {"tipo", std::string(code).c_str()}})
                  : std::nullopt;
}

// An existing record is returned whole, because the put writes the whole record: changing the
// number must not lose the text, nor the reverse. A new record starts zeroed, with just its key
// filled in.
ParamRecord RecordOf(int record, std::string_view code) {
    if (auto found = FindRecord(record, code)) return *found;
    ParamRecord fresh{};
    fresh.codigo = record;
    SetFixedText(fresh.tipo, code);
    return fresh;
}

// Runs the puts as one edit of the parameter table.
template <class Fill>
// Inside an edit already open (the cashier setup's), the changes join it and are committed or
// dropped with it; otherwise they are committed at once.
void EditParams(Fill fill) {
    Table* params = ParamTable();
    if (!params) return;
    // Whoever began the edit commits it. Committing here inside a form's edit would make its other
    // changes final before the user accepts them.
    const bool own_edit = !params->IsEditing();
    if (own_edit) params->BeginEdit();
    fill(params->Working());
    if (own_edit) params->Commit();
}

}  // namespace

void StoreGeneralParams(const std::vector<GeneralParamValue>& values) {
    EditParams([&](Table& working) {
        for (const GeneralParamValue& value : values) {
            ParamRecord record = RecordOf(0, value.code);
            if (value.text)
                SetFixedText(record.dscr, *value.text);
            else
                record.valor = value.value;
            (void)working.Put(&record, true);
        }
    });
}

int PendingParamInt(int record, std::string_view code, int fallback) {
    const auto found = FindRecord(record, code);
    return found ? found->valor : fallback;
}

String PendingParamText(std::string_view code) {
    const auto found = FindRecord(0, code);
    if (!found) return String();
    // The field may be filled to its last byte with no closing zero, so the length is bounded by
    // the size of the field.
    return String(std::string_view(found->dscr, strnlen(found->dscr, sizeof found->dscr)));
}

bool MarkedForAutomaticOpening(std::string_view code, int record) {
    const auto found = FindRecord(record, code);
    return found && found->valor == 0;
}

void StoreOpeningMarks(std::string_view code, const std::vector<OpeningMark>& marks) {
    EditParams([&](Table& working) {
        for (const OpeningMark& mark : marks) {
            const auto found = FindRecord(mark.record, code);
            if (!mark.marked && !found) continue;
            ParamRecord record = RecordOf(mark.record, code);
            // Unmarking turns 0 into 1 and leaves another value, say 5, as it is; marking gives 0
            // whatever was there. Reading found here is sound because an unmarked entry without a
            // record was skipped above.
            const int value = mark.marked ? 0 : (found->valor == 0 ? 1 : found->valor);
            if (found && found->valor == value) continue;
            record.valor = value;
            (void)working.Put(&record, true);
        }
    });
}

void StoreRecordValues(std::string_view code, const std::vector<std::pair<int, int>>& values) {
    EditParams([&](Table& working) {
        for (const auto& [record_code, value] : values) {
            const auto found = FindRecord(record_code, code);
            // A missing record is written even for the value 0; just an existing record with the
            // same value is left alone.
            if (found && found->valor == value) continue;
            ParamRecord record = RecordOf(record_code, code);
            record.valor = value;
            (void)working.Put(&record, true);
        }
    });
}

#include "devices/configuration/antenna_settings.h"

#include <optional>
#include <string_view>

#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/text/fixed_text.h"
#include "foundation/text/string.h"

namespace {

int ChosenSignals(int stored) {
    int chosen = 0;
    for (int bit : kAntennaSignalBits) chosen |= stored & bit;
    return chosen;
}

ParamRecord GeneralRecord(const Table& table, std::string_view code) {
    ParamRecord record{};
    SetFixedText(record.tipo, code);
    if (const auto found = table.Get<ParamRecord>({0, std::string(code).c_str()})) record = *found;
    return record;
}

void PutText(Table& table, std::string_view code, std::string_view text) {
    ParamRecord record = GeneralRecord(table, code);
    SetFixedText(record.dscr, text);
    (void)table.Put(&record, true);
}

void PutInt(Table& table, std::string_view code, int value) {
    ParamRecord record = GeneralRecord(table, code);
    record.valor = value;
    (void)table.Put(&record, true);
}

}  // namespace

AntennaSettings ReadAntennaSettings() {
    AntennaSettings settings;
    settings.terminals = std::string(GetParamText("COMAUT", "1:9999").View());
    settings.signals = ChosenSignals(GetParamTextInt("CMHARD", 0));
    settings.lamp_on = GetParamTextInt("LIGHT1", 0);
    settings.lamp_off = GetParamTextInt("LIGHT2", 86400);
    settings.ask_employees = GetParamInt("PEDEMP", 0) != 0;
    settings.auto_update = GetParamInt("AUTOUP", 1) != 0;
    settings.send_card = GetParamInt("CMCRMS", 0) != 0;
    return settings;
}

void StoreAntennaSettings(const AntennaSettings& settings) {
    Table* params = ParamTable();
    if (!params) return;
    const bool own_edit = !params->IsEditing();
    if (own_edit) params->BeginEdit();
    Table& working = params->Working();
    PutText(working, "COMAUT", settings.terminals);
    PutText(working, "CMHARD", String::FromInt(kAntennaSignalBase | ChosenSignals(settings.signals)).View());
    PutText(working, "LIGHT1", String::FromInt(settings.lamp_on).View());
    PutText(working, "LIGHT2", String::FromInt(settings.lamp_off).View());
    PutInt(working, "PEDEMP", settings.ask_employees ? 1 : 0);
    PutInt(working, "AUTOUP", settings.auto_update ? 1 : 0);
    PutInt(working, "CMCRMS", settings.send_card ? 1 : 0);
    if (own_edit) params->Commit();
}

/*
 * Decides which tables an employee's maps show and looks up the terminal's table keys.
 * TablesShownTo starts from the employee's table group and, when the parameter asks for it, passes
 * the set through RemoveBlacklisted. A caller gets either the flag for all tables or a set of
 * numbers, so it must test the flag first.
 */
#include "sales/tablemap/map_rules.h"

#include <cstring>
#include <vector>

#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/regex/range_set.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/toolbar_state.h"

std::optional<int> TableOfKey(int key_code) {
    const Table* keys = Table::Lookup(FunctionKeyRecord::kTableName);
    if (!keys) return std::nullopt;
    // The key must match this terminal, the key code and the table function together.
    const auto key = keys->GetWhere<FunctionKeyRecord>(
        {{"mtec_post", ThisTerminal.number}, {"mtec_codg", key_code}, {"mtec_func", kTableKeyFunction}});
    if (!key) return std::nullopt;
    return key->mtec_valo;
}

String TrimmedText(const char* text) {
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') --length;
    return String(std::string_view(text, length));
}

std::optional<EmployeeRecord> FindEmployee(int code) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(code) : std::nullopt;
}

bool TablesShownTo(int employee, RangeSet& set, bool& all) {
    set.Clear();
    all = GetParamInt("ALLTBM", 0) != 0;
    if (all) return true;
    const auto person = FindEmployee(employee);
    if (!person) {
        (void)ErrorBox(ErrorType::Internal, Translate("Unknown employee"));
        PendingToolbarCommand = kToolbarEscape;
        return false;
    }
    // A group that cannot be parsed leaves the set empty, so no table is shown rather than all.
    if (!set.Parse(TrimmedText(person->table_group).CStr())) set.Clear();
    if (GetParamInt("RMBK", 0) != 0) RemoveBlacklisted(set);
    return true;
}

void RemoveBlacklisted(RangeSet& set) {
    const Table* exclusions = Table::Lookup(ExclusionRecord::kTableName);
    if (!exclusions) return;
    std::vector<int> kept;
    // The set is only read during this walk and is rebuilt afterwards from the numbers kept.
    for (int n = set.First(); n >= 0; n = set.Next()) {
        const bool blacklisted =
            exclusions->FindWhere({{"local_code", 0}, {"ex_type", 3}, {"entity", n}, {"entity_type", 4}})
                .has_value();
        if (!blacklisted) kept.push_back(n);
    }
    String text;
    for (size_t i = 0; i < kept.size();) {
        size_t j = i;
        while (j + 1 < kept.size() && kept[j + 1] == kept[j] + 1) ++j;
        if (!text.IsEmpty()) text.Append(",");
        text.AppendFormat("%d:%d", kept[i], kept[j]);
        i = j + 1;
    }
    if (text.IsEmpty() || !set.Parse(text.CStr())) set.Clear();
}

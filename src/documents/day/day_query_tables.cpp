#include "documents/day/day_query_tables.h"

#include <string>
#include <string_view>

#include "documents/day/day_documents.h"
#include "foundation/settings/ini_file.h"

namespace {

// Parameter names are at most this long.
constexpr size_t kMaxParameterName = 63;

std::string ShortName(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
    return std::string(name.substr(0, kMaxParameterName));
}

}  // namespace

void ShareDayTablesWithQuery(const DayDocuments& set, IniFile& parameters, PtrArray<Table>& queries) {
    for (const String& name : set.TableNames()) {
        Table* table = set.FindTable(name.View());
        if (table == nullptr) continue;
        parameters.SetText(String::Format("Query(%d)", queries.Count()).CStr(), "%s",
                           ShortName(name.View()).c_str());
        queries.Append(table);
    }
}

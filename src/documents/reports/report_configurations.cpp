/*
 * Finds the report definitions in the report folder and reads or writes the configurations saved
 * beside them. Both listings start from DefinitionPaths, which can leave out what the current
 * employee may not see. A configuration path is derived from its definition's path, so callers
 * pass definition paths throughout. Titles are translated through the current report dictionary,
 * shared state that the listing borrows and puts back.
 */
#include "documents/reports/report_configurations.h"

#include <algorithm>

#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "documents/reports/report_engine.h"
#include "foundation/files/directory.h"
#include "foundation/files/path.h"
#include "foundation/translation/dictionary.h"
#include "foundation/translation/translate.h"

namespace {

constexpr std::string_view kServicePrefix = "_XMLRPC_";

String Cut(const String& text, int length) {
    return text.Length() > length ? String(text.View().substr(0, static_cast<size_t>(length))) : text;
}

bool EmployeeMaySee(const String& path) {
    return AccessLevelAllowsItem(GetEmployeeAccessLevel(CurrentEmployee()), path.View());
}

// Each path is rebuilt from the folder constant and the bare file name, so that the access check
// and the callers see one form of path.
std::vector<String> DefinitionPaths(bool filtered) {
    std::vector<String> paths;
    const String pattern = String(kReportFolder) + "*.rtm";
    for (const String& file : ListDirectory(pattern.CStr(), kListFiles)) {
        const String path = String(kReportFolder) + PathFileName(file.View());
        if (filtered && !EmployeeMaySee(path)) continue;
        paths.push_back(path);
    }
    return paths;
}

}  // namespace

std::vector<ReportListEntry> ListReportDefinitions(bool filtered) {
    std::vector<ReportListEntry> entries;
    Dictionary dictionary;
    // ReportText translates the titles through the current dictionary. This one is local, so the
    // previous pointer must be back before the function returns. One dictionary serves all
    // definitions because LoadReportDictionary clears it first.
    const Dictionary* previous = CurrentReportDictionary();
    SetCurrentReportDictionary(&dictionary);
    for (const String& path : DefinitionPaths(filtered)) {
        XmlReadOptions options;
        options.report_errors = false;
        const std::optional<XmlNode> definition = XmlNode::LoadFile(path.CStr(), options);
        if (!definition || !definition->Find("properties")) continue;
        LoadReportDictionary(*definition, dictionary);
        entries.push_back(
            {Cut(ReportText(definition->GetText("properties.name", "").CStr()), kMaxReportTitle),
             Cut(definition->GetText("properties.application", ""), kMaxReportGroup),
             Cut(path, kMaxReportTitle)});
    }
    SetCurrentReportDictionary(previous);
    // Entries equal in group and title keep the order of the directory listing.
    std::stable_sort(entries.begin(), entries.end(), [](const ReportListEntry& a, const ReportListEntry& b) {
        if (const int group = a.group.CompareNoCase(b.group); group != 0) return group < 0;
        return a.title.CompareNoCase(b.title) < 0;
    });
    return entries;
}

// Swaps the last letter without looking at the extension: "files\reports\sales.rtm" gives
// "files\reports\sales.rtc". The test for an empty path keeps size() - 1 from wrapping round.
String ConfigurationPath(std::string_view definition_path) {
    if (definition_path.empty()) return String();
    return String(definition_path.substr(0, definition_path.size() - 1)) + "c";
}

XmlNode LoadConfigurations(std::string_view definition_path) {
    XmlReadOptions options;
    options.report_errors = false;
    std::optional<XmlNode> tree = XmlNode::LoadFile(ConfigurationPath(definition_path).CStr(), options);
    if (tree && tree->IsElement()) return std::move(*tree);
    XmlNode empty(String("config"));
    (void)empty.AddElement("cfg");
    (void)empty.RemoveChildAt(0);
    return empty;
}

bool SaveConfigurations(std::string_view definition_path, const XmlNode& configurations) {
    return configurations.SaveFile(ConfigurationPath(definition_path).CStr(), XmlForm::Xml);
}

// The prefix is compared without regard to case, so "_xmlrpc_x" counts too. A name shorter than
// the prefix cannot match.
bool IsServiceConfiguration(const XmlNode& configuration) {
    const String name = configuration.GetText("name", "");
    return name.Length() >= static_cast<int>(kServicePrefix.size()) &&
           String(name.View().substr(0, kServicePrefix.size())).CompareNoCase(String(kServicePrefix)) == 0;
}

// The pointers lead into the given tree and hold only while it lives and keeps those children.
std::vector<XmlNode*> UserConfigurations(const XmlNode& configurations) {
    std::vector<XmlNode*> list;
    for (const auto& child : configurations.Children())
        if (child->Name().CompareNoCase("cfg") == 0 && !IsServiceConfiguration(*child))
            list.push_back(child.get());
    return list;
}

std::vector<DirectButtonReport> ListDirectButtonReports() {
    std::vector<DirectButtonReport> reports;
    for (const String& path : DefinitionPaths(true)) {
        const XmlNode configurations = LoadConfigurations(path.View());
        for (const XmlNode* configuration : UserConfigurations(configurations)) {
            const XmlNode* data = configuration->Find("data");
            if (!data || data->GetInt("direct_button", 0) == 0) continue;
            // The definition is loaded anew for each marked configuration, because the tree is
            // moved into the report.
            XmlReadOptions options;
            options.report_errors = false;
            std::optional<XmlNode> definition = XmlNode::LoadFile(path.CStr(), options);
            // An unreadable definition ends the work on its configurations, and the loop goes on
            // with the next definition.
            if (!definition) break;
            DirectButtonReport report;
            report.name = configuration->GetText("name", Translate("report"));
            report.definition = std::move(*definition);
            // The configurations tree ends with this pass of the loop, so the report needs its own
            // copy.
            report.data.CopyFrom(data);
            reports.push_back(std::move(report));
        }
    }
    return reports;
}

#pragma once
// The report definitions of the site ("files\reports\*.rtm") and their saved configurations: each
// definition's configurations live in the file of the same name ending in 'c' (".rtc"), a tree
// "config" of "cfg" elements with a "name" and the "data" of the parameter values and event settings.
// Configurations named "_XMLRPC_..." belong to the report service and are not shown to users.
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"

inline constexpr const char* kReportFolder = "files\\reports\\";
inline constexpr int kMaxReportTitle = 127;
inline constexpr int kMaxReportGroup = 63;
inline constexpr int kMaxConfigurationName = 127;
// The cashier operations menu shows at most this many direct-button reports.
inline constexpr int kMaxDirectButtons = 5;

struct ReportListEntry {
    String title;  // "properties.name" in the report's own language
    String group;  // "properties.application"
    String path;   // "files\reports\<file>"
};
// The definitions, sorted by group and title without regard to case. Filtered: only those that the
// current employee's access level allows. Files that cannot be read or have no "properties" are left
// out.
std::vector<ReportListEntry> ListReportDefinitions(bool filtered);

// The ".rtc" path of a definition path.
String ConfigurationPath(std::string_view definition_path);
// The configurations of a definition, an empty "config" when the file is missing or unreadable.
XmlNode LoadConfigurations(std::string_view definition_path);
// Writes them back in XML text; false when the file could not be written.
[[nodiscard]] bool SaveConfigurations(std::string_view definition_path, const XmlNode& configurations);
// True for the report service's own configurations.
bool IsServiceConfiguration(const XmlNode& configuration);
// The "cfg" elements that users see, in file order.
std::vector<XmlNode*> UserConfigurations(const XmlNode& configurations);

// The event settings of a configuration's "data", in dialog order.
struct ReportEventSetting {
    const char* label;
    const char* key;
};
inline constexpr ReportEventSetting kReportEventSettings[] = {
    {"Print at the end of the day", "close_auto_day"}, {"Print at shift close", "close_auto_shift"},
    {"Print at cashier close", "close_auto_cashier"},  {"Print at session close", "close_auto_session"},
    {"Show direct button", "direct_button"},
};
inline constexpr const char* kReportEventPrinterKey = "REPORT_EVENT_PRINTER";

// A report with its own button in the cashier operations menu: the definition and a copy of the
// configuration's data, owned here.
struct DirectButtonReport {
    String name;
    XmlNode definition;
    XmlNode data;
};
// Every configuration marked "direct_button" of the definitions the current employee may see.
std::vector<DirectButtonReport> ListDirectButtonReports();
